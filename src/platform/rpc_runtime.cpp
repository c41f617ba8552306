#include "platform/rpc_runtime.h"

#include "platform/port_mapper_answer.h"
#include "platform/reply_budget.h"
#include "platform/stream_client.h"
#include "platform/xdr_runtime.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <rpc/clnt.h>
#include <rpc/rpcb_prot.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

namespace kq::rpc {

struct RuntimeContext {
  AllocateFunction allocate;
  ReleaseFunction release;
};

namespace {

thread_local RuntimeContext *current_context = nullptr;

// The current context's allocator pair, copied when the context is made
// current. A session ended on another thread destroys its context without
// clearing it here (only the ending thread's own is cleared), so the pair is
// never read through the context pointer again: a stale context cannot lead
// to memory that was freed.
thread_local AllocateFunction current_allocate = nullptr;
thread_local ReleaseFunction current_release = nullptr;

// libtirpc writes its error texts into one buffer shared by all threads (the
// creation error itself is per thread); the texts are copied out under this
// lock so that sessions on different threads do not read each other's.
std::mutex error_text_lock;

constexpr uint16_t kPortMapperPort = 111;
constexpr time_t kPortMapperTimeoutSeconds = 25;

void *AllocateFromCHeap(uint32_t size) {
  return size == 0 ? nullptr : std::malloc(size);
}
void ReleaseToCHeap(void *pointer) {
  std::free(pointer);
}

struct AddressListDeleter {
  void operator()(addrinfo *list) const { freeaddrinfo(list); }
};

int FamilyOfNetId(const char *net_id) {
  if (std::strcmp(net_id, "tcp6") == 0) return AF_INET6;
  if (std::strcmp(net_id, "tcp") == 0) return AF_INET;
  return AF_UNSPEC;
}

// Connects a non-blocking TCP socket to the address and makes a client on
// it, the socket left non-blocking (Call waits for it itself). Returns null
// when any step fails, with errno_out set for a socket failure and
// timed_out when the deadline passed first; the socket is closed then.
CLIENT *ClientOnAddress(const sockaddr *remote, socklen_t length, uint32_t program,
                        uint32_t version, const Deadline &deadline, int *errno_out,
                        bool *timed_out) {
  int fd = socket(remote->sa_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_TCP);
  if (fd < 0) {
    *errno_out = errno;
    return nullptr;
  }
  int result;
  do {
    result = connect(fd, remote, length);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EINPROGRESS) {
    int error = 0;
    switch (AwaitSocket(fd, POLLOUT, deadline, &error)) {
      case SocketWait::kReady: {
        socklen_t size = sizeof error;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
        result = error == 0 ? 0 : -1;
        break;
      }
      case SocketWait::kTimedOut:
        *timed_out = true;
        error = ETIMEDOUT;
        break;
      case SocketWait::kFailed:
        break;
    }
    errno = error;
  }
  if (result != 0) {
    *errno_out = errno;
    close(fd);
    return nullptr;
  }
  CLIENT *client = CreateStreamClient(fd, program, version);
  if (client == nullptr) {
    *errno_out = ENOMEM;
    close(fd);
  }
  return client;
}

// The same to address:port of a host entry.
CLIENT *ClientOnConnectedSocket(const addrinfo &address, uint16_t port, uint32_t program,
                                uint32_t version, const Deadline &deadline, int *errno_out,
                                bool *timed_out) {
  sockaddr_storage remote{};
  socklen_t length = 0;
  if (address.ai_family == AF_INET6) {
    length = sizeof(sockaddr_in6);
    std::memcpy(&remote, address.ai_addr, length);
    reinterpret_cast<sockaddr_in6 &>(remote).sin6_port = htons(port);
  } else {
    length = sizeof(sockaddr_in);
    std::memcpy(&remote, address.ai_addr, length);
    reinterpret_cast<sockaddr_in &>(remote).sin_port = htons(port);
  }
  return ClientOnAddress(reinterpret_cast<sockaddr *>(&remote), length, program, version, deadline,
                         errno_out, timed_out);
}

// Sets the calling thread's creation error for a connection that failed.
void SetConnectionError(bool timed_out, int error) {
  rpc_createerr.cf_stat = timed_out ? RPC_TIMEDOUT : RPC_SYSTEMERROR;
  rpc_createerr.cf_error.re_status = rpc_createerr.cf_stat;
  rpc_createerr.cf_error.re_errno = timed_out ? ETIMEDOUT : error;
}

int FamilyOfProtocolFamily(const char *protocol_family) {
  if (protocol_family == nullptr) return AF_UNSPEC;
  if (std::strcmp(protocol_family, NC_INET) == 0) return AF_INET;
  if (std::strcmp(protocol_family, NC_INET6) == 0) return AF_INET6;
  return AF_UNSPEC;
}

// Asks the port mapper at address for the program's universal address on
// the entry's transport and creates a client there. Sets the creation error
// on failure: 15 when the program and version are not registered, 14 when
// the port mapper could not be asked.
CLIENT *ClientThroughPortMapper(const addrinfo &address, const netconfig &entry, uint32_t program,
                                uint32_t version, const Deadline &deadline) {
  int connect_errno = 0;
  bool timed_out = false;
  CLIENT *port_mapper = ClientOnConnectedSocket(address, kPortMapperPort, RPCBPROG, RPCBVERS4,
                                                deadline, &connect_errno, &timed_out);
  if (port_mapper == nullptr) {
    SetConnectionError(timed_out, connect_errno);
    if (!timed_out) rpc_createerr.cf_stat = RPC_RPCBFAILURE;
    return nullptr;
  }
  rpcb query{program, version, entry.nc_netid, const_cast<char *>(""), const_cast<char *>("")};
  char *universal_address = nullptr;
  ScopedCallDeadline bounded(deadline);
  const timeval timeout{kPortMapperTimeoutSeconds, 0};
  auto ask = [&] {
    return clnt_call(port_mapper, RPCBPROC_GETADDR, reinterpret_cast<xdrproc_t>(xdr_rpcb),
                     reinterpret_cast<caddr_t>(&query),
                     reinterpret_cast<xdrproc_t>(CodeUniversalAddress),
                     reinterpret_cast<caddr_t>(&universal_address), timeout);
  };
  clnt_stat status = ask();
  if (status == RPC_PROGVERSMISMATCH) {  // an older port mapper: the same question in version 3
    rpcvers_t older = RPCBVERS;
    clnt_control(port_mapper, CLSET_VERS, reinterpret_cast<char *>(&older));
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(CodeUniversalAddress), &universal_address);
    status = ask();
  }
  rpc_err error{};
  clnt_geterr(port_mapper, &error);
  clnt_destroy(port_mapper);
  if (status != RPC_SUCCESS) {
    rpc_createerr.cf_stat = status == RPC_TIMEDOUT ? RPC_TIMEDOUT : RPC_RPCBFAILURE;
    rpc_createerr.cf_error = error;
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(CodeUniversalAddress), &universal_address);
    return nullptr;
  }
  const PortMapperAnswer answer = ReadPortMapperAnswer(entry, address.ai_family, universal_address);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(CodeUniversalAddress), &universal_address);
  if (answer.status != RPC_SUCCESS) {
    rpc_createerr.cf_stat = answer.status;
    return nullptr;
  }
  CLIENT *client = ClientOnConnectedSocket(address, answer.port, program, version, deadline,
                                           &connect_errno, &timed_out);
  if (client == nullptr) SetConnectionError(timed_out, connect_errno);
  return client;
}

}  // namespace

RuntimeContext *CreateRuntimeContext(RuntimeContext *parent, AllocateFunction allocate,
                                     ReleaseFunction release) {
  auto *context = new (std::nothrow) RuntimeContext{};
  if (context == nullptr) return nullptr;
  if (allocate != nullptr && release != nullptr) {
    context->allocate = allocate;
    context->release = release;
  } else if (parent != nullptr && parent == current_context) {
    context->allocate = current_allocate;
    context->release = current_release;
  } else if (parent != nullptr) {
    context->allocate = parent->allocate;
    context->release = parent->release;
  } else {
    context->allocate = AllocateFromCHeap;
    context->release = ReleaseToCHeap;
  }
  return context;
}

RuntimeContext *MakeRuntimeContextCurrent(RuntimeContext *context) {
  current_context = context;
  current_allocate = context != nullptr ? context->allocate : nullptr;
  current_release = context != nullptr ? context->release : nullptr;
  return context;
}

RuntimeContext *CurrentRuntimeContext() {
  return current_context;
}

void DestroyRuntimeContext(RuntimeContext *context) {
  if (context == nullptr) return;
  if (current_context == context) MakeRuntimeContextCurrent(nullptr);
  delete context;
}

void *AllocateZeroed(size_t size) {
  if (size == 0 || !ChargeDecodeAllocation(size)) return nullptr;
  if (current_allocate == nullptr) return std::calloc(1, size);
  if (size > UINT32_MAX) return nullptr;
  void *memory = current_allocate(static_cast<uint32_t>(size));
  if (memory != nullptr) std::memset(memory, 0, size);
  return memory;
}

void *Allocate(size_t size) {
  if (size == 0 || !ChargeDecodeAllocation(size)) return nullptr;
  if (current_allocate == nullptr) return std::malloc(size);
  if (size > UINT32_MAX) return nullptr;
  return current_allocate(static_cast<uint32_t>(size));
}

void Release(void *pointer) {
  if (pointer == nullptr) return;
  if (current_release == nullptr)
    std::free(pointer);
  else
    current_release(pointer);
}

CLIENT *CreateClient(const char *host, uint32_t program, uint32_t version, const char *net_type,
                     const Deadline &deadline) {
  if (host == nullptr || net_type == nullptr) {
    rpc_createerr.cf_stat = RPC_UNKNOWNHOST;
    return nullptr;
  }
  if (std::strcmp(net_type, kCircuitNetType) != 0) {
    // Calls are made on a record stream: connection-oriented transports only.
    rpc_createerr.cf_stat = RPC_UNKNOWNPROTO;
    return nullptr;
  }
  // The connection-oriented entries of the network configuration, in order;
  // the first whose family the host has decides the outcome. The port
  // mapper is asked here rather than through clnt_create, which leaks the
  // address it receives whenever the program is not registered.
  rpc_createerr.cf_stat = RPC_UNKNOWNHOST;
  void *walk = setnetconfig();
  if (walk == nullptr) {
    rpc_createerr.cf_stat = RPC_UNKNOWNPROTO;
    return nullptr;
  }
  CLIENT *client = nullptr;
  while (netconfig *entry = getnetconfig(walk)) {
    const bool connection_oriented =
        entry->nc_semantics == NC_TPI_COTS || entry->nc_semantics == NC_TPI_COTS_ORD;
    if ((entry->nc_flag & NC_VISIBLE) == 0 || !connection_oriented) continue;
    const int family = FamilyOfProtocolFamily(entry->nc_protofmly);
    if (family == AF_UNSPEC) continue;
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
      continue;  // the host has no address of this family: next entry
    std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);
    client = ClientThroughPortMapper(*addresses, *entry, program, version, deadline);
    break;
  }
  endnetconfig(walk);
  return client;
}

CLIENT *ConnectDirect(const char *host, uint16_t port, uint32_t program, uint32_t version,
                      const Deadline &deadline) {
  rpc_createerr.cf_stat = RPC_SUCCESS;
  addrinfo *found = nullptr;
  if (host == nullptr || getaddrinfo(host, nullptr, nullptr, &found) != 0 || found == nullptr) {
    rpc_createerr.cf_stat = RPC_UNKNOWNHOST;
    return nullptr;
  }
  std::unique_ptr<addrinfo, AddressListDeleter> addresses(found);
  void *walk = setnetconfig();
  if (walk == nullptr) {
    rpc_createerr.cf_stat = RPC_UNKNOWNPROTO;
    return nullptr;
  }
  CLIENT *client = nullptr;
  int last_errno = 0;
  bool tried = false;
  bool timed_out = false;
  while (client == nullptr) {
    netconfig *entry = getnetconfig(walk);
    if (entry == nullptr) break;
    if (entry->nc_proto == nullptr || std::strcmp(entry->nc_proto, "tcp") != 0) continue;
    int family = FamilyOfNetId(entry->nc_netid);
    const addrinfo *address = addresses.get();
    while (address != nullptr && (family == AF_UNSPEC || address->ai_family != family))
      address = address->ai_next;
    if (address == nullptr) continue;
    tried = true;
    client = ClientOnConnectedSocket(*address, port, program, version, deadline, &last_errno,
                                     &timed_out);
    if (timed_out) break;  // no time left for another address
  }
  endnetconfig(walk);
  if (client == nullptr && rpc_createerr.cf_stat == RPC_SUCCESS) {
    if (tried) {
      SetConnectionError(timed_out, last_errno);
    } else {
      rpc_createerr.cf_stat = RPC_UNKNOWNHOST;
    }
  }
  return client;
}

clnt_stat CreationErrorStatus() {
  return rpc_createerr.cf_stat;
}

std::string CreationErrorText() {
  std::lock_guard<std::mutex> lock(error_text_lock);
  const char *text = clnt_spcreateerror("");
  return text == nullptr ? std::string() : std::string(text);
}

clnt_stat Call(CLIENT *client, uint32_t procedure, xdrproc_t encode_arguments, void *arguments,
               xdrproc_t decode_result, void *result, timeval timeout) {
  if (client == nullptr) return RPC_FAILED;
  return clnt_call(client, procedure, encode_arguments, static_cast<caddr_t>(arguments),
                   decode_result, static_cast<caddr_t>(result), timeout);
}

CallError LastError(CLIENT *client) {
  if (client == nullptr) return {RPC_FAILED, AUTH_OK};
  rpc_err error{};
  clnt_geterr(client, &error);
  return {error.re_status, error.re_status == RPC_AUTHERROR ? error.re_why : AUTH_OK,
          error.re_status == RPC_AUTHERROR ? 0 : error.re_errno};
}

std::string CallErrorText(CLIENT *client) {
  if (client == nullptr) return std::string();
  rpc_err error{};
  clnt_geterr(client, &error);
  std::string text;
  {
    std::lock_guard<std::mutex> lock(error_text_lock);
    text = std::string(": ") + clnt_sperrno(error.re_status);
  }
  char detail[96] = "";
  switch (error.re_status) {
    case RPC_SUCCESS:
    case RPC_TIMEDOUT:
    case RPC_CANTENCODEARGS:
    case RPC_CANTDECODERES:
    case RPC_CANTDECODEARGS:
    case RPC_SYSTEMERROR:
    case RPC_UNKNOWNHOST:
    case RPC_PROCUNAVAIL:
    case RPC_PROGUNAVAIL:
      break;
    case RPC_CANTSEND:
    case RPC_CANTRECV: {
      char reason[64];
      std::snprintf(detail, sizeof detail, "; errno = %s",
                    strerror_r(error.re_errno, reason, sizeof reason));
      break;
    }
    case RPC_VERSMISMATCH:
    case RPC_PROGVERSMISMATCH:
      std::snprintf(detail, sizeof detail, "; low version = %lu, high version = %lu",
                    static_cast<unsigned long>(error.re_vers.low),
                    static_cast<unsigned long>(error.re_vers.high));
      break;
    case RPC_AUTHERROR:
      std::snprintf(detail, sizeof detail, "; why = %d", static_cast<int>(error.re_why));
      break;
    default:
      break;
  }
  return text + detail;
}

bool SetTimeout(CLIENT *client, uint32_t seconds) {
  if (client == nullptr || seconds == 0) return false;
  timeval timeout{static_cast<time_t>(seconds), 0};
  return clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char *>(&timeout)) != 0;
}

void DestroyClient(CLIENT *client) {
  if (client != nullptr) clnt_destroy(client);
}

}  // namespace kq::rpc
