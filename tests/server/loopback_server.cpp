#include "server/loopback_server.h"

#include "platform/xdr_runtime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rpc/rpcb_clnt.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <thread>

namespace kq::test {

namespace {

// The top bit of a record mark flags the last fragment and the low 31 bits give its length; e.g.
// mark 0x80000010 is a last fragment of 16 bytes.
constexpr uint32_t kLastFragment = 0x80000000u;
// The server is test infrastructure, but a broken client must not make it
// allocate without bound either.
constexpr uint32_t kMaxCallRecord = 16u << 20;
// Bounds the credential and verifier bodies that Auth skips, so a bogus length word cannot push
// the reader far past the header.
constexpr uint32_t kMaxAuthBody = 400;

// Wire values of the RPC message header, written by PutWord and compared after ntohl.
enum MessageType : uint32_t { kCall = 0, kReply = 1 };
enum ReplyStatus : uint32_t { kAccepted = 0, kDenied = 1 };
enum RejectStatus : uint32_t { kRpcMismatch = 0, kAuthError = 1 };

// Loops until exactly length bytes arrive, retrying on EINTR; a peer close (recv returns 0) or an
// error in mid-read returns false, so a partial record is a failure.
bool ReadExactly(int fd, void *buffer, size_t length) {
  auto *bytes = static_cast<uint8_t *>(buffer);
  while (length > 0) {
    const ssize_t got = recv(fd, bytes, length, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    length -= static_cast<size_t>(got);
  }
  return true;
}

// MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising SIGPIPE in the
// test process.
bool WriteAll(int fd, const std::vector<uint8_t> &bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t put = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    sent += static_cast<size_t>(put);
  }
  return true;
}

// Reads one record (all its fragments) with the record marks removed.
bool ReadRecord(int fd, std::vector<uint8_t> &record) {
  record.clear();
  for (;;) {
    uint32_t mark = 0;
    if (!ReadExactly(fd, &mark, sizeof mark)) return false;
    mark = ntohl(mark);
    const uint32_t length = mark & ~kLastFragment;
    // Written as a subtraction because record.size() never exceeds kMaxCallRecord, so it cannot
    // wrap, while adding could; e.g. with 10 MiB already read, a 7 MiB fragment exceeds the 16 MiB
    // limit and ends the connection.
    if (length > kMaxCallRecord - record.size()) return false;
    const size_t start = record.size();
    record.resize(start + length);
    // A zero-length fragment is accepted; the loop just reads the next mark.
    if (length > 0 && !ReadExactly(fd, record.data() + start, length)) return false;
    if ((mark & kLastFragment) != 0) return true;
  }
}

// Appends the value big-endian; e.g. 0x01020304 becomes 01 02 03 04.
void PutWord(std::vector<uint8_t> &bytes, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8)
    bytes.push_back(static_cast<uint8_t>(value >> shift));
}

class WordReader {
 public:
  explicit WordReader(const std::vector<uint8_t> &bytes) : bytes_(bytes) {}
  bool Word(uint32_t &value) {
    // offset_ only advances within the buffer, so this subtraction never underflows.
    if (bytes_.size() - offset_ < 4) return false;
    uint32_t big_endian;
    std::memcpy(&big_endian, bytes_.data() + offset_, 4);
    value = ntohl(big_endian);
    offset_ += 4;
    return true;
  }
  // Skips an opaque_auth: flavor, then a body of at most kMaxAuthBody bytes.
  bool Auth(uint32_t &flavor) {
    uint32_t length = 0;
    if (!Word(flavor) || !Word(length) || length > kMaxAuthBody) return false;
    // Bodies are padded to four bytes; e.g. a length of 5 skips 8 bytes.
    const size_t padded = (length + 3u) & ~3u;
    if (bytes_.size() - offset_ < padded) return false;
    offset_ += padded;
    return true;
  }
  size_t offset() const { return offset_; }

 private:
  const std::vector<uint8_t> &bytes_;
  size_t offset_ = 0;
};

// Reads xid, message type, RPC version, program, version, procedure, credential and verifier in
// wire order; a non-call message or a short header gives false. The RPC version is handed back
// rather than checked so Answer can reply with a mismatch, and everything after the verifier
// becomes the arguments.
bool ParseCall(const std::vector<uint8_t> &record, ReceivedCall &call, uint32_t &rpc_version) {
  WordReader reader(record);
  uint32_t type = 0;
  uint32_t verifier_flavor = 0;
  if (!reader.Word(call.xid) || !reader.Word(type) || type != kCall || !reader.Word(rpc_version) ||
      !reader.Word(call.program) || !reader.Word(call.version) || !reader.Word(call.procedure) ||
      !reader.Auth(call.credential_flavor) || !reader.Auth(verifier_flavor))
    return false;
  call.arguments.assign(record.begin() + static_cast<ptrdiff_t>(reader.offset()), record.end());
  call.record = record;
  return true;
}

// Six words: xid, reply, accepted, a null verifier, then the accept status; callers append results
// or a version range.
std::vector<uint8_t> AcceptedReply(uint32_t xid, accept_stat status) {
  std::vector<uint8_t> reply;
  PutWord(reply, xid);
  PutWord(reply, kReply);
  PutWord(reply, kAccepted);
  PutWord(reply, AUTH_NONE);  // verifier: flavor, empty body
  PutWord(reply, 0);
  PutWord(reply, status);
  return reply;
}

// Four words; the caller appends the supported version range or the auth reason.
std::vector<uint8_t> DeniedReply(uint32_t xid, RejectStatus status) {
  std::vector<uint8_t> reply;
  PutWord(reply, xid);
  PutWord(reply, kReply);
  PutWord(reply, kDenied);
  PutWord(reply, status);
  return reply;
}

// Copies the message behind a single last-fragment mark, unlike WriteRecord, which sends the
// message without copying it.
std::vector<uint8_t> WithRecordMark(const std::vector<uint8_t> &message) {
  std::vector<uint8_t> framed;
  framed.reserve(message.size() + 4);
  PutWord(framed, kLastFragment | static_cast<uint32_t>(message.size()));
  framed.insert(framed.end(), message.begin(), message.end());
  return framed;
}

// Sends `message` as one record: its mark first (held back until the
// message follows), then the message itself, without copying it.
bool WriteRecord(int fd, const std::vector<uint8_t> &message) {
  // MSG_MORE asks the kernel to hold the four-byte mark until the message follows; a short write
  // of the mark counts as failure.
  const uint32_t mark = htonl(kLastFragment | static_cast<uint32_t>(message.size()));
  ssize_t put = 0;
  do {
    put = send(fd, &mark, sizeof mark, MSG_NOSIGNAL | MSG_MORE);
  } while (put < 0 && errno == EINTR);
  return put == static_cast<ssize_t>(sizeof mark) && WriteAll(fd, message);
}

// A worker sets fd to -1 and finished under the mutex, which lets the acceptor join and erase it
// later.
struct Connection {
  int fd;
  uint32_t number = 0;  // counted from 1 in the order the server accepted them
  std::thread worker;
  bool finished = false;
};

}  // namespace

// Everything the server shares between the caller, the acceptor and the workers; the fields from
// mutex on are only touched with mutex held.
struct LoopbackServer::State {
  ServerOptions options;
  std::string error;
  uint16_t port = 0;
  bool ipv6 = false;
  bool registered = false;
  int registration_lock = -1;  // held while our programs are registered
  std::vector<int> listeners;
  // An eventfd that Stop writes to so the acceptor's poll returns.
  int wake_fd = -1;
  std::thread acceptor;

  mutable std::mutex mutex;
  std::condition_variable stop_signal;
  bool stopping = false;
  std::map<uint32_t, Handler> handlers;
  std::deque<Fault> faults;
  std::vector<ReceivedCall> calls;
  std::list<Connection> connections;  // stable addresses for the workers
  uint32_t connections_accepted = 0;

  bool Listen();
  bool RegisterWithRpcbind();
  void UnregisterFromRpcbind();
  void WithdrawFromRpcbind();
  void AcceptLoop();
  void Serve(Connection *connection);
  bool Answer(const Connection &connection, const std::vector<uint8_t> &record);
  std::vector<uint8_t> NormalReply(const ReceivedCall &call, bool &served);
  bool TakeFault(uint32_t procedure, Fault &fault);
  bool WaitUnlessStopping(uint32_t milliseconds);
  // Writes the bytes one at a time, each after `milliseconds`; false when
  // the server stops or the peer is gone.
  bool WriteSlowly(int fd, const std::vector<uint8_t> &bytes, uint32_t milliseconds);
};

// Fills listeners and port, and sets ipv6 only when ::1 was bound too; the error text is set on
// failure.
bool LoopbackServer::State::Listen() {
  // Both addresses share one port: take a free one on IPv4, then ask for the
  // same on IPv6; retry a few times when another process holds it there.
  for (int attempt = 0; attempt < 20; ++attempt) {
    int v4 = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (v4 < 0) {
      error = std::string("socket: ") + std::strerror(errno);
      return false;
    }
    const int on = 1;
    // SO_REUSEADDR lets the bind succeed while earlier connections are still in TIME_WAIT.
    setsockopt(v4, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address4{};
    address4.sin_family = AF_INET;
    address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address4;
    if (bind(v4, reinterpret_cast<sockaddr *>(&address4), length) != 0 || listen(v4, 64) != 0 ||
        getsockname(v4, reinterpret_cast<sockaddr *>(&address4), &length) != 0) {
      error = std::string("bind 127.0.0.1: ") + std::strerror(errno);
      close(v4);
      return false;
    }
    // The address was bound with port 0, so the kernel chose the port and getsockname reports it.
    port = ntohs(address4.sin_port);
    int v6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (v6 < 0) {  // no IPv6 on this host
      listeners = {v4};
      return true;
    }
    setsockopt(v6, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // IPV6_V6ONLY keeps the IPv6 socket from also claiming the IPv4 port, which the v4 socket
    // already holds.
    setsockopt(v6, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    address6.sin6_port = htons(port);
    if (bind(v6, reinterpret_cast<sockaddr *>(&address6), sizeof address6) == 0 &&
        listen(v6, 64) == 0) {
      listeners = {v4, v6};
      ipv6 = true;
      return true;
    }
    // errno is saved before close can change it.
    const int bind_error = errno;
    close(v6);
    if (bind_error != EADDRINUSE) {  // ::1 not configured
      listeners = {v4};
      return true;
    }
    // The port is taken on ::1 by someone else, so drop it and try a fresh one.
    close(v4);
  }
  error = "no port free on both 127.0.0.1 and ::1";
  return false;
}

// The port mapper holds one address per (program, version, transport), so
// servers that register the same programs take turns: a lock file shared by
// every process of the test run (tests run in parallel) is held from
// registration until the programs are withdrawn.
static constexpr const char *kRegistrationLockFile = "/tmp/kq-loopback-rpcbind.lock";

bool LoopbackServer::State::RegisterWithRpcbind() {
  // The descriptor stays open until UnregisterFromRpcbind, which also holds the flock; on a failed
  // return Stop closes it.
  registration_lock = open(kRegistrationLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (registration_lock < 0) {
    error = std::string("cannot open ") + kRegistrationLockFile + ": " + std::strerror(errno);
    return false;
  }
  // Another test's server is usually done within a second; a server left
  // running for minutes (a forgotten loopback daemon) is reported instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // A non-blocking flock is polled every 20 ms so that the 60 s deadline can end the wait.
  while (flock(registration_lock, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      error = std::string("cannot lock ") + kRegistrationLockFile + ": " + std::strerror(errno);
      return false;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      error = std::string("another loopback server keeps its programs registered (") +
              kRegistrationLockFile + ")";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  struct Transport {
    const char *net_id;
    bool wanted;
  };
  // tcp6 is registered only when Listen bound ::1.
  const Transport transports[] = {{"tcp", true}, {"tcp6", ipv6}};
  for (const Transport &transport : transports) {
    if (!transport.wanted) continue;
    netconfig *config = getnetconfigent(transport.net_id);
    if (config == nullptr) {
      error = std::string("no network configuration for ") + transport.net_id;
      return false;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    if (std::strcmp(transport.net_id, "tcp6") == 0) {
      auto &address6 = reinterpret_cast<sockaddr_in6 &>(address);
      address6.sin6_family = AF_INET6;
      address6.sin6_addr = in6addr_loopback;
      address6.sin6_port = htons(port);
      length = sizeof address6;
    } else {
      auto &address4 = reinterpret_cast<sockaddr_in &>(address);
      address4.sin_family = AF_INET;
      address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address4.sin_port = htons(port);
      length = sizeof address4;
    }
    // netbuf takes maxlen, len and the address buffer.
    netbuf buffer{length, length, &address};
    for (uint32_t program : options.programs) {
      // Every version in range is registered; e.g. programs {A} with versions 1 to 3 make three
      // entries per transport.
      for (uint32_t version = kLowestVersion; version <= options.highest_version; ++version) {
        // A server that died without withdrawing leaves its entry.
        rpcb_unset(program, version, config);
        if (!rpcb_set(program, version, config, &buffer)) {
          freenetconfigent(config);
          error = "rpcbind refused program " + std::to_string(program) + " version " +
                  std::to_string(version) + " on " + transport.net_id;
          return false;
        }
        // Set after the first success so that a later failure still has Stop withdraw what was
        // registered.
        registered = true;
      }
    }
    freenetconfigent(config);
  }
  return true;
}

// Withdraws before closing the lock, so the next server that takes the lock never meets our
// entries.
void LoopbackServer::State::UnregisterFromRpcbind() {
  WithdrawFromRpcbind();
  if (registration_lock >= 0) {
    close(registration_lock);  // releases the lock
    registration_lock = -1;
  }
}

// Unsets both transports whether or not tcp6 was registered; nothing happens when no registration
// succeeded.
void LoopbackServer::State::WithdrawFromRpcbind() {
  if (!registered) return;
  for (const char *net_id : {"tcp", "tcp6"}) {
    netconfig *config = getnetconfigent(net_id);
    if (config == nullptr) continue;
    for (uint32_t program : options.programs) {
      for (uint32_t version = kLowestVersion; version <= options.highest_version; ++version)
        rpcb_unset(program, version, config);
    }
    freenetconfigent(config);
  }
  registered = false;
}

// The eventfd is the last watched entry; any event on it ends the loop.
void LoopbackServer::State::AcceptLoop() {
  std::vector<pollfd> watched;
  for (int fd : listeners) watched.push_back({fd, POLLIN, 0});
  watched.push_back({wake_fd, POLLIN, 0});
  for (;;) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Checked before accepting, so a pending connection does not delay stopping.
    if (watched.back().revents != 0) return;
    for (size_t i = 0; i + 1 < watched.size(); ++i) {
      if ((watched[i].revents & POLLIN) == 0) continue;
      const int fd = accept4(watched[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // The mutex is held while the connection is added and its worker started; the worker takes
      // the same mutex to mark itself finished, so it cannot finish before it is fully recorded.
      std::lock_guard<std::mutex> lock(mutex);
      if (stopping) {
        close(fd);
        return;
      }
      // Reap the threads of connections that ended, so that a long-running
      // server keeps no more threads than it has connections.
      for (auto it = connections.begin(); it != connections.end();) {
        if (it->finished) {
          it->worker.join();
          it = connections.erase(it);
        } else {
          ++it;
        }
      }
      Connection &connection = connections.emplace_back();
      connection.fd = fd;
      connection.number = ++connections_accepted;
      // std::list keeps this address valid while other entries are erased.
      connection.worker = std::thread(&State::Serve, this, &connection);
    }
  }
}

// Serves until a read fails (peer closed, oversized record, or Stop's shutdown) or Answer asks to
// close.
void LoopbackServer::State::Serve(Connection *connection) {
  std::vector<uint8_t> record;
  while (ReadRecord(connection->fd, record)) {
    if (!Answer(*connection, record)) break;
  }
  std::lock_guard<std::mutex> lock(mutex);
  // Stop shuts the socket down; it is closed here, once, by its own thread.
  close(connection->fd);
  connection->fd = -1;
  connection->finished = true;
}

// Takes the first matching fault in script order, where kAnyProcedure matches every procedure;
// each use counts times down and the fault is dropped at zero, so times 2 affects two calls.
bool LoopbackServer::State::TakeFault(uint32_t procedure, Fault &fault) {
  std::lock_guard<std::mutex> lock(mutex);
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->procedure != kAnyProcedure && it->procedure != procedure) continue;
    fault = *it;
    if (--it->times == 0) faults.erase(it);
    return true;
  }
  return false;
}

// True when the full wait passed; false as soon as stopping is set, at once if it already is.
bool LoopbackServer::State::WaitUnlessStopping(uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex);
  return !stop_signal.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return stopping; });
}

// Each byte is its own send; e.g. a 10-byte record at 50 ms takes at least half a second.
bool LoopbackServer::State::WriteSlowly(int fd, const std::vector<uint8_t> &bytes,
                                        uint32_t milliseconds) {
  for (uint8_t byte : bytes) {
    if (!WaitUnlessStopping(milliseconds) || !WriteAll(fd, {byte})) return false;
  }
  return true;
}

// Checks run in order: unknown program, version out of range (answered with the low and high
// versions), the null procedure, then the handler. served becomes true only for the null procedure
// or a handler's SUCCESS.
std::vector<uint8_t> LoopbackServer::State::NormalReply(const ReceivedCall &call, bool &served) {
  served = false;
  if (std::find(options.programs.begin(), options.programs.end(), call.program) ==
      options.programs.end())
    return AcceptedReply(call.xid, PROG_UNAVAIL);
  if (call.version < kLowestVersion || call.version > options.highest_version) {
    std::vector<uint8_t> reply = AcceptedReply(call.xid, PROG_MISMATCH);
    PutWord(reply, kLowestVersion);
    PutWord(reply, options.highest_version);
    return reply;
  }
  if (call.procedure == NULLPROC) {
    served = true;
    return AcceptedReply(call.xid, SUCCESS);
  }
  // The handler is copied out so it runs without the mutex, leaving other connections and
  // SetHandler unblocked meanwhile.
  Handler handler;
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto found = handlers.find(call.procedure);
    if (found != handlers.end()) handler = found->second;
  }
  if (!handler) return AcceptedReply(call.xid, PROC_UNAVAIL);
  std::vector<uint8_t> results;
  const accept_stat status = handler(call, results);
  std::vector<uint8_t> reply = AcceptedReply(call.xid, status);
  if (status == SUCCESS) {
    served = true;
    // Results follow only a SUCCESS status; any other status sends the bare header.
    reply.reserve(reply.size() + results.size());
    reply.insert(reply.end(), results.begin(), results.end());
  }
  return reply;
}

// Answers one call record. False when the connection is to be closed.
bool LoopbackServer::State::Answer(const Connection &connection,
                                   const std::vector<uint8_t> &record) {
  // Parse failures close the connection without a reply; a mismatched RPC version gets a denied
  // reply; otherwise one scripted fault, if any, shapes the answer.
  const int fd = connection.fd;
  ReceivedCall call;
  call.connection = connection.number;
  uint32_t rpc_version = 0;
  if (!ParseCall(record, call, rpc_version)) return false;
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Logged before the version check, so even calls that are rejected show up in Calls().
    calls.push_back(call);
  }
  // Denied with the supported range, low and high both RPC_MSG_VERSION.
  if (rpc_version != RPC_MSG_VERSION) {
    std::vector<uint8_t> reply = DeniedReply(call.xid, kRpcMismatch);
    PutWord(reply, RPC_MSG_VERSION);
    PutWord(reply, RPC_MSG_VERSION);
    return WriteAll(fd, WithRecordMark(reply));
  }
  Fault fault{};
  // At most one fault is consumed per call.
  const bool faulty = TakeFault(call.procedure, fault);
  bool served = false;
  if (faulty) {
    switch (fault.kind) {
      case FaultKind::ProgramUnavailable:
        return WriteAll(fd, WithRecordMark(AcceptedReply(call.xid, PROG_UNAVAIL)));
      case FaultKind::VersionMismatch: {
        std::vector<uint8_t> reply = AcceptedReply(call.xid, PROG_MISMATCH);
        PutWord(reply, kLowestVersion);
        PutWord(reply, options.highest_version);
        return WriteAll(fd, WithRecordMark(reply));
      }
      case FaultKind::AuthError: {
        std::vector<uint8_t> reply = DeniedReply(call.xid, kAuthError);
        PutWord(reply, fault.auth_reason);
        return WriteAll(fd, WithRecordMark(reply));
      }
      // After the delay the call falls through to the normal reply.
      case FaultKind::Delay:
        if (!WaitUnlessStopping(fault.delay_ms)) return false;
        break;
      case FaultKind::DropConnection:
        // The connection closes after the delay, with no reply.
        WaitUnlessStopping(fault.delay_ms);
        return false;
      case FaultKind::GarbageReply: {
        std::vector<uint8_t> reply = AcceptedReply(call.xid, SUCCESS);
        reply.insert(reply.end(), fault.payload.begin(), fault.payload.end());
        return WriteAll(fd, WithRecordMark(reply));
      }
      case FaultKind::TruncatedReply: {
        std::vector<uint8_t> reply = NormalReply(call, served);
        // The halved length goes into the mark, so the record itself is complete but the reply
        // ends early; e.g. a 40-byte reply goes out as a 20-byte record, then the connection
        // closes.
        reply.resize(reply.size() / 2);
        WriteAll(fd, WithRecordMark(reply));
        return false;
      }
      case FaultKind::SlowReply:
        return WriteSlowly(fd, WithRecordMark(NormalReply(call, served)), fault.delay_ms);
      case FaultKind::EndlessReply:
      case FaultKind::EndlessResults: {
        // A fragment of the greatest length, not the last; without a delay,
        // as fast as the peer takes them. EndlessReply fills it with bytes
        // that are never a reply header, EndlessResults begins it with a
        // reply whose results start with the payload.
        std::vector<uint8_t> endless(fault.delay_ms == 0 ? 1 << 16 : 4, 0xFF);
        endless[0] = 0x7F;
        if (fault.kind == FaultKind::EndlessResults) {
          std::vector<uint8_t> start = AcceptedReply(call.xid, SUCCESS);
          start.insert(start.end(), fault.payload.begin(), fault.payload.end());
          start.insert(start.begin(), {0x7F, 0xFF, 0xFF, 0xFF});
          if (!WriteAll(fd, start)) return false;
          endless[0] = 0xFF;
        }
        while (fault.delay_ms == 0 ? WriteAll(fd, endless)
                                   : WriteSlowly(fd, endless, fault.delay_ms))
          endless[0] = 0xFF;
        return false;
      }
      case FaultKind::ForeignReplyFirst:
        // A reply for xid + 1 goes first, then the normal reply follows.
        if (!WriteAll(fd, WithRecordMark(AcceptedReply(call.xid + 1, SUCCESS)))) return false;
        break;
      case FaultKind::FlippedBit: {
        std::vector<uint8_t> reply = NormalReply(call, served);
        const size_t header = AcceptedReply(call.xid, SUCCESS).size();
        // Flips the low bit of the middle results byte after the 24-byte header; e.g. a 32-byte
        // reply changes byte 28. A reply without results goes out unchanged.
        if (reply.size() > header) reply[header + (reply.size() - header) / 2] ^= 1;
        return WriteRecord(fd, reply);
      }
    }
  }
  return WriteRecord(fd, NormalReply(call, served));
}

LoopbackServer::LoopbackServer() : state_(std::make_unique<State>()) {}

LoopbackServer::~LoopbackServer() {
  Stop();
}

// Refuses while the acceptor runs; each failure after Listen calls Stop to release what was
// acquired, and the rpcbind reason is kept for error().
bool LoopbackServer::Start(const ServerOptions &options) {
  if (state_->acceptor.joinable()) {
    state_->error = "already started";
    return false;
  }
  state_->options = options;
  state_->stopping = false;
  state_->error.clear();
  if (!state_->Listen()) return false;
  state_->wake_fd = eventfd(0, EFD_CLOEXEC);
  if (state_->wake_fd < 0) {
    state_->error = std::string("eventfd: ") + std::strerror(errno);
    Stop();
    return false;
  }
  if (options.register_with_rpcbind && !state_->RegisterWithRpcbind()) {
    const std::string reason = state_->error;
    Stop();
    state_->error = reason;
    return false;
  }
  state_->acceptor = std::thread(&State::AcceptLoop, state_.get());
  return true;
}

// Sets stopping and shuts sockets down under the mutex so blocked reads fail, wakes
// WaitUnlessStopping and the acceptor, then joins the acceptor before the workers so no connection
// is added while the list is walked.
void LoopbackServer::Stop() {
  State &state = *state_;
  {
    std::lock_guard<std::mutex> lock(state.mutex);
    state.stopping = true;
    for (Connection &connection : state.connections) {
      // Descriptors already closed by their worker are -1 and skipped.
      if (connection.fd >= 0) shutdown(connection.fd, SHUT_RDWR);
    }
  }
  state.stop_signal.notify_all();
  if (state.wake_fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t written = write(state.wake_fd, &one, sizeof one);
  }
  if (state.acceptor.joinable()) state.acceptor.join();
  for (Connection &connection : state.connections) {
    if (connection.worker.joinable()) connection.worker.join();
  }
  state.connections.clear();
  state.UnregisterFromRpcbind();
  for (int fd : state.listeners) close(fd);
  state.listeners.clear();
  if (state.wake_fd >= 0) close(state.wake_fd);
  state.wake_fd = -1;
}

uint16_t LoopbackServer::port() const {
  return state_->port;
}

bool LoopbackServer::serves_ipv6() const {
  return state_->ipv6;
}

const std::string &LoopbackServer::error() const {
  return state_->error;
}

void LoopbackServer::SetHandler(uint32_t procedure, Handler handler) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->handlers[procedure] = std::move(handler);
}

void LoopbackServer::ScriptFault(const Fault &fault) {
  // A fault with times 0 would never apply, so it is not queued.
  if (fault.times == 0) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->faults.push_back(fault);
}

void LoopbackServer::ClearFaults() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->faults.clear();
}

std::vector<ReceivedCall> LoopbackServer::Calls() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->calls;
}

void LoopbackServer::ClearCalls() {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->calls.clear();
}

// Sizes the buffer with EncodedSize, then encodes; a filter failure or a byte count that differs
// from the size leaves bytes empty and returns false.
bool EncodeRecord(xdrproc_t filter, void *record, std::vector<uint8_t> &bytes) {
  bytes.clear();
  const uint32_t size = xdr::EncodedSize(filter, record);
  bytes.resize(size);
  xdr::MemoryStream stream(bytes.data(), size, XDR_ENCODE);
  if (!filter(stream.get(), record) || stream.position() != size) {
    bytes.clear();
    return false;
  }
  return true;
}

bool DecodeRecord(const std::vector<uint8_t> &bytes, xdrproc_t filter, void *record) {
  // Decodes from a copy of the bytes; bytes left over after the record are allowed.
  std::vector<uint8_t> copy(bytes);
  xdr::MemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), XDR_DECODE);
  return filter(stream.get(), record) != 0;
}

// Also requires every byte to be consumed; e.g. 12 bytes of which the filter reads 8 return false.
bool DecodeWholeRecord(const std::vector<uint8_t> &bytes, xdrproc_t filter, void *record) {
  std::vector<uint8_t> copy(bytes);
  xdr::MemoryStream stream(copy.data(), static_cast<uint32_t>(copy.size()), XDR_DECODE);
  return filter(stream.get(), record) != 0 && stream.position() == copy.size();
}

}  // namespace kq::test
