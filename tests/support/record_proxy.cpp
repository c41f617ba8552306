/*
 * Forwards ONC RPC record-marked traffic between loopback clients and a target port, one relay
 * thread per accepted connection, reassembling fragments into whole messages in each direction. As
 * each call completes it is forwarded, and its xid is mapped to the procedure word at offset 20.
 * Each reply is looked up by xid, handed to the rewrite callback with that procedure or 0, and
 * resent. Start launches an acceptor thread that adds relays under a mutex. The destructor raises
 * the shared stop flag, which both loops check at least every 50 ms, then joins every thread.
 */
#include "support/record_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace kq::test {
namespace {

constexpr int kPollMilliseconds = 50;  // how soon a stop is noticed
constexpr uint32_t kLastFragment = 0x80000000u;
constexpr std::size_t kProcedureOffset = 20;  // xid, type, RPC version, program, version

uint32_t Word(const std::vector<uint8_t> &bytes, std::size_t offset) {
  // Too-short input reads as 0, so a reply too short to hold an xid is looked up as xid 0.
  if (bytes.size() < offset + 4) return 0;
  return (uint32_t{bytes[offset]} << 24) | (uint32_t{bytes[offset + 1]} << 16) |
         (uint32_t{bytes[offset + 2]} << 8) | bytes[offset + 3];
}

bool SendAll(int fd, const uint8_t *data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back from send
    // instead.
    const ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

// Sends a message as one record of one fragment.
bool SendRecord(int fd, const std::vector<uint8_t> &message) {
  // Every message goes out as a single last fragment however it arrived, so the forwarded framing
  // can differ from the original.
  const uint32_t mark = htonl(kLastFragment | static_cast<uint32_t>(message.size()));
  return SendAll(fd, reinterpret_cast<const uint8_t *>(&mark), sizeof mark) &&
         SendAll(fd, message.data(), message.size());
}

// Collects the records of one direction from the bytes as they come.
struct RecordReader {
  std::vector<uint8_t> pending;  // bytes not yet taken into a fragment
  std::vector<uint8_t> message;  // fragments of the record so far

  // Takes the next whole record, if one is there.
  bool Next(std::vector<uint8_t> &record) {
    for (;;) {
      if (pending.size() < 4) return false;
      const uint32_t mark = Word(pending, 0);
      // The low 31 bits are the fragment length, so a mark of 0x80000010 means a last fragment of
      // 16 bytes.
      const std::size_t length = mark & ~kLastFragment;
      // A partial fragment waits in pending for more bytes, and earlier fragments of the record
      // stay in message across calls.
      if (pending.size() < 4 + length) return false;
      message.insert(message.end(), pending.begin() + 4, pending.begin() + 4 + length);
      pending.erase(pending.begin(), pending.begin() + 4 + length);
      if ((mark & kLastFragment) != 0) {
        record.swap(message);
        message.clear();
        return true;
      }
    }
  }
};

}  // namespace

// Shared by the acceptor and relay threads through `this` and held by shared_ptr.
struct RecordProxy::State {
  uint16_t targetPort = 0;
  Rewrite rewrite;
  int listener = -1;
  uint16_t port = 0;
  std::string error;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  std::mutex mutex;
  std::vector<std::thread> relays;

  void Relay(int client) {
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(targetPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (server < 0 ||
        connect(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
      if (server >= 0) close(server);
      close(client);
      return;
    }
    // Entries are never erased, so a reply to a reused xid gets the latest call's procedure.
    std::map<uint32_t, uint32_t> procedures;  // by xid
    RecordReader calls, replies;
    bool open = true;
    while (open && !stop) {
      pollfd entries[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      // A timeout loops back to check stop, so an idle connection ends within about 50 ms of the
      // destructor raising it.
      if (poll(entries, 2, kPollMilliseconds) <= 0) continue;
      for (int side = 0; side < 2 && open; ++side) {
        if ((entries[side].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        uint8_t buffer[65536];
        const ssize_t got = recv(entries[side].fd, buffer, sizeof buffer, 0);
        // End of stream or an error on either side ends both directions, and closing both sockets
        // after the loop passes that on.
        if (got <= 0) {
          open = false;
          break;
        }
        RecordReader &reader = side == 0 ? calls : replies;
        reader.pending.insert(reader.pending.end(), buffer, buffer + got);
        std::vector<uint8_t> record;
        while (open && reader.Next(record)) {
          if (side == 0) {
            // Offset 20 is the procedure word after xid, message type, RPC version, program and
            // version.
            procedures[Word(record, 0)] = Word(record, kProcedureOffset);
            open = SendRecord(server, record);
          } else {
            const auto found = procedures.find(Word(record, 0));
            // The callback runs on this relay thread, so with several connections it can run on
            // several threads at once.
            if (rewrite) rewrite(found != procedures.end() ? found->second : 0, record);
            open = SendRecord(client, record);
          }
        }
      }
    }
    close(server);
    close(client);
  }

  void Accept() {
    while (!stop) {
      pollfd entry{listener, POLLIN, 0};
      if (poll(&entry, 1, kPollMilliseconds) <= 0) continue;
      const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      std::lock_guard<std::mutex> hold(mutex);
      // The mutex guards relays while the acceptor appends. The destructor joins the acceptor
      // before walking the vector, so the vector is final by then.
      relays.emplace_back([this, client] { Relay(client); });
    }
  }
};

RecordProxy::RecordProxy(uint16_t targetPort, Rewrite rewrite) : state_(std::make_shared<State>()) {
  state_->targetPort = targetPort;
  state_->rewrite = std::move(rewrite);
}

RecordProxy::~RecordProxy() {
  // Stop comes first, so both loops see it on their next poll timeout and their threads can be
  // joined.
  state_->stop = true;
  if (state_->acceptor.joinable()) state_->acceptor.join();
  for (std::thread &relay : state_->relays) relay.join();
  if (state_->listener >= 0) close(state_->listener);
}

bool RecordProxy::Start() {
  State &state = *state_;
  state.listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // Binding port 0 lets the kernel pick a free port, which getsockname reads back.
  if (state.listener < 0 ||
      bind(state.listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      listen(state.listener, 16) != 0 ||
      getsockname(state.listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    // Holds errno from whichever of the calls failed first.
    state.error = std::strerror(errno);
    return false;
  }
  state.port = ntohs(address.sin_port);
  // The thread captures the State by reference, which stays valid because the destructor joins the
  // thread before the State goes away.
  state.acceptor = std::thread([&state] { state.Accept(); });
  return true;
}

uint16_t RecordProxy::port() const {
  return state_->port;
}

const std::string &RecordProxy::error() const {
  return state_->error;
}

}  // namespace kq::test
