/*
 * Resolves host names through the C library. LookupHostEntry copies the canonical name of a name
 * into the caller's buffer and records the family of the first address. LocalHostName copies the
 * host's own name.
 */
#include "platform/host_lookup.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace kq::platform {

HostEntry *LookupHostEntry(const char *name, HostEntry *entry, char *buffer, std::size_t size) {
  if (name == nullptr || entry == nullptr || buffer == nullptr || size == 0) return nullptr;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Only the canonical name and family are used, so no service is asked for.
  hints.ai_flags = AI_CANONNAME;
  addrinfo *results = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &results) != 0 || results == nullptr) return nullptr;
  // The canonical name comes with the first result only.
  const char *canonical = results->ai_canonname != nullptr ? results->ai_canonname : name;
  std::size_t length = std::strlen(canonical);
  HostEntry *found = nullptr;
  // Strictly less, so the NUL fits too.
  if (length < size) {
    std::memcpy(buffer, canonical, length + 1);
    entry->officialName = buffer;
    entry->family = results->ai_family;
    found = entry;
  }
  // Released only after the copy, because `canonical` may point into the results.
  freeaddrinfo(results);
  return found;
}

int LocalHostName(char *buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return -1;
  char name[256 + 1] = {};
  // Passing one byte less into the zero-filled array keeps a terminating NUL even when the name is
  // cut.
  if (gethostname(name, sizeof name - 1) != 0) {
    buffer[0] = '\0';
    return -1;
  }
  std::size_t length = std::strlen(name);
  if (length >= size) {
    buffer[0] = '\0';
    return -1;
  }
  std::memcpy(buffer, name, length + 1);
  return 0;
}

}  // namespace kq::platform
