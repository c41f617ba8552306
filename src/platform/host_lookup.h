// Host names: the local host name and the fully qualified entry of a name.
#ifndef KQ_PLATFORM_HOST_LOOKUP_H
#define KQ_PLATFORM_HOST_LOOKUP_H

#include <cstddef>

namespace kq::platform {

// Size of the buffer the session core hands to LookupHostEntry.
inline constexpr std::size_t kHostEntryBufferSize = 1024;

// A host entry. Every text points into the caller's buffer.
struct HostEntry {
  char *officialName;  // the canonical (fully qualified) name
  int family;          // AF_INET or AF_INET6 of the first address
};

// Resolves `name` with getaddrinfo asking for its canonical name and fills
// `entry`, keeping its texts in `buffer` of `size` bytes. Returns `entry`,
// or null when the name does not resolve or the buffer is too small.
HostEntry *LookupHostEntry(const char *name, HostEntry *entry, char *buffer, std::size_t size);

// The local host name, terminated, into `buffer` of `size` bytes. Returns 0,
// or -1 (buffer emptied when size > 0) when it cannot be read or does not fit.
int LocalHostName(char *buffer, std::size_t size);

}  // namespace kq::platform

#endif
