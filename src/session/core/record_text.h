// Copying texts into the fixed-size text members of the session's records
// and of control records.
#ifndef KQ_SESSION_RECORD_TEXT_H
#define KQ_SESSION_RECORD_TEXT_H

#include <cstddef>
#include <cstring>

namespace kq {

// Copies at most `limit` characters of `source` (null: none) into `target`,
// which has room for limit + 1 bytes, and terminates it. The two may
// overlap.
inline void CopyText(char *target, std::size_t limit, const char *source) {
  const std::size_t length = source != nullptr ? strnlen(source, limit) : 0;
  if (length != 0) std::memmove(target, source, length);
  target[length] = '\0';
}

}  // namespace kq

#endif
