/*
 * Turns host names and resolved address lists into numeric address text, maps getaddrinfo failures
 * to this module's error numbers and texts, and offers small sockaddr helpers. GetHostAddressText
 * resolves the name, then ChooseHostAddressText ranks each entry with RankAddress and formats the
 * winner through FormatNumericAddress. Every failure path ends in Fail, which writes the error
 * text into the caller's buffer and returns -1.
 */
#include "session/connections/host_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/rpc_runtime.h"
#include "session/connections/server_records.h"

namespace kq {
namespace {

int RankAddress(const addrinfo &entry) {
  if (entry.ai_addr == nullptr) return 0;
  if (entry.ai_family == AF_INET) {
    const auto *v4 = reinterpret_cast<const sockaddr_in *>(entry.ai_addr);
    const uint32_t host = ntohl(v4->sin_addr.s_addr);
    return (host >> 24) == 127 ? 2 : 4;
  }
  if (entry.ai_family == AF_INET6) {
    const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(entry.ai_addr);
    if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr)) return 1;
    if (IN6_IS_ADDR_LINKLOCAL(&v6->sin6_addr)) return 0;
    return 3;
  }
  return 0;
}

// Copies at most size - 1 bytes of the text and always terminates it. With size 0 the buffer is
// untouched, so a null buffer must come with size 0.
int Fail(char *buffer, std::size_t size, int code) {
  if (size != 0) {
    const char *text = GetAddrInfoErrorText(code);
    std::size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
  }
  return -1;
}

}  // namespace

const char *GetAddrInfoErrorText(int code) {
  switch (code) {
    case kAddressNoMemory:
      return "Memory allocation failure";
    case kAddressBadFlags:
      return "Invalid value for ai_flags";
    case kAddressBadSocketType:
      return "ai_socktype not supported";
    case kAddressBadFamily:
      return "ai_family not supported";
    case kAddressBadService:
      return "SERVICE not supported for ai_socktype";
    case kAddressUnknownName:
      return "NAME or SERVICE is unknown";
    case kAddressTryAgain:
      return "Temporary failure in name resolution";
    case kAddressFailed:
      return "Nonrecoverable failure in name resolution";
    default:
      return "Unknown error";
  }
}

// EAI_NODATA and EAI_ADDRFAMILY exist only on some systems, hence the guards; both count as an
// unknown name.
int AddressErrorOfGetAddrInfo(int result) {
  switch (result) {
    case EAI_MEMORY:
      return kAddressNoMemory;
    case EAI_BADFLAGS:
      return kAddressBadFlags;
    case EAI_SOCKTYPE:
      return kAddressBadSocketType;
    case EAI_FAMILY:
      return kAddressBadFamily;
    case EAI_SERVICE:
      return kAddressBadService;
    case EAI_NONAME:
      return kAddressUnknownName;
#ifdef EAI_NODATA
    case EAI_NODATA:
      return kAddressUnknownName;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
      return kAddressUnknownName;
#endif
    case EAI_AGAIN:
      return kAddressTryAgain;
    case EAI_FAIL:
      return kAddressFailed;
    default:
      return -1;
  }
}

// The buffer is zeroed first and a null buffer is treated as size 0, so a failure then returns -1
// without writing. Ties keep the earliest entry, because only a strictly higher rank replaces
// best.
int ChooseHostAddressText(char *buffer, std::size_t size, const addrinfo *addresses) {
  if (buffer != nullptr && size != 0) std::memset(buffer, 0, size);
  if (buffer == nullptr) size = 0;
  const addrinfo *best = nullptr;
  int bestRank = 0;
  for (const addrinfo *entry = addresses; entry != nullptr; entry = entry->ai_next) {
    const int rank = RankAddress(*entry);
    if (rank > bestRank) {
      best = entry;
      bestRank = rank;
    }
  }
  if (best == nullptr) return Fail(buffer, size, kAddressUnknownName);
  char host[kNumericHostBufferSize];
  // A text that does not fit in size - 1 bytes, or any buffer of size 0, is reported as
  // kAddressNoMemory rather than cut.
  if (FormatNumericAddress(best->ai_addr, best->ai_addrlen, host, sizeof host) != 0 || size == 0 ||
      std::strlen(host) > size - 1)
    return Fail(buffer, size, kAddressNoMemory);
  std::memcpy(buffer, host, std::strlen(host) + 1);
  return 0;
}

int GetHostAddressText(char *buffer, std::size_t size, const char *host) {
  if (buffer != nullptr && size != 0) std::memset(buffer, 0, size);
  addrinfo *addresses = nullptr;
  const int resolved =
      host != nullptr ? getaddrinfo(host, nullptr, nullptr, &addresses) : EAI_NONAME;
  // A null host counts as EAI_NONAME. A getaddrinfo code without a table number gives -1, which
  // GetAddrInfoErrorText turns into "Unknown error".
  if (resolved != 0 || addresses == nullptr)
    return Fail(buffer, buffer != nullptr ? size : 0,
                resolved != 0 ? AddressErrorOfGetAddrInfo(resolved) : kAddressUnknownName);
  const int result = ChooseHostAddressText(buffer, size, addresses);
  freeaddrinfo(addresses);
  return result;
}

int FormatNumericAddress(const sockaddr *address, socklen_t length, char *buffer,
                         std::size_t size) {
  if (address == nullptr || buffer == nullptr || size == 0) return -1;
  // The port text is requested too and then dropped; only the host text reaches the caller.
  char service[32];
  return getnameinfo(address, length, buffer, static_cast<socklen_t>(size), service, sizeof service,
                     NI_NUMERICHOST | NI_NUMERICSERV) == 0
             ? 0
             : -1;
}

void SetAddressPort(sockaddr *address, int family, uint16_t port) {
  if (address == nullptr) return;
  if (family == AF_INET)
    reinterpret_cast<sockaddr_in *>(address)->sin_port = htons(port);
  else if (family == AF_INET6)
    reinterpret_cast<sockaddr_in6 *>(address)->sin6_port = htons(port);
}

// A null address or a length of 0 gives null, and so does a failed allocation.
sockaddr *CopyAddress(const sockaddr *address, socklen_t length) {
  if (address == nullptr || length == 0) return nullptr;
  void *copy = std::malloc(length);
  if (copy != nullptr) std::memcpy(copy, address, length);
  return static_cast<sockaddr *>(copy);
}

CLIENT *ConnectByPort(const ServerRecord &server, uint32_t program, uint32_t version, uint16_t port,
                      const rpc::Deadline &deadline) {
  // The runtime walks the network configuration's TCP entries and the
  // resolved addresses of each family in their order.
  return rpc::ConnectDirect(server.name, port, program, version, deadline);
}

}  // namespace kq
