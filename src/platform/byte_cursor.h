// A read position over bytes a peer sent, which never moves past their end.
// Every read either succeeds whole or fails leaving the position where it
// was, so a decoder that stops at the first failure reads nothing beyond the
// bytes it was given, whatever counts and lengths those bytes announce.
#ifndef KQ_PLATFORM_BYTE_CURSOR_H
#define KQ_PLATFORM_BYTE_CURSOR_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/text.h"

namespace kq::platform {

class ByteCursor {
 public:
  ByteCursor(const char *bytes, std::size_t length) : next_(bytes), end_(bytes + length) {}

  std::size_t remaining() const { return static_cast<std::size_t>(end_ - next_); }
  bool empty() const { return next_ == end_; }
  const char *position() const { return next_; }

  // The next `count` bytes.
  bool Take(std::size_t count, std::string_view *bytes) {
    if (count > remaining()) return false;
    *bytes = std::string_view(next_, count);
    next_ += count;
    return true;
  }

  bool Skip(std::size_t count) {
    if (count > remaining()) return false;
    next_ += count;
    return true;
  }

  // The bytes up to the next `terminator`, which is passed over too.
  bool TakeUntil(char terminator, std::string_view *field) {
    if (empty()) return false;
    const void *found = std::memchr(next_, terminator, remaining());
    if (found == nullptr) return false;
    const char *stop = static_cast<const char *>(found);
    *field = std::string_view(next_, static_cast<std::size_t>(stop - next_));
    next_ = stop + 1;
    return true;
  }

  // A decimal field ended by `terminator`, read as the run-time conversion
  // reads it (TextToLong: blanks, a sign, digits, the rest ignored).
  bool ReadNumber(char terminator, int32_t *value) {
    // Most fields are digits alone: read in the one pass that finds their
    // end, with the value TextToLong gives them.
    const char *end = next_;
    const int64_t magnitude = ReadDigits(&end, end_);
    if (end != next_ && end != end_ && *end == terminator) {
      *value = SignedClamped(magnitude, false);
      next_ = end + 1;
      return true;
    }
    std::string_view field;
    if (!TakeUntil(terminator, &field)) return false;
    *value = TextToLong(field);
    return true;
  }

  // A count or a length: a decimal field that is not negative.
  bool ReadCount(char terminator, uint32_t *count) {
    const char *start = next_;
    int32_t value = 0;
    if (!ReadNumber(terminator, &value)) return false;
    if (value < 0) {
      next_ = start;
      return false;
    }
    *count = static_cast<uint32_t>(value);
    return true;
  }

  // An unsigned 32-bit word in network byte order.
  bool ReadWord(uint32_t *word) {
    if (remaining() < 4) return false;
    const auto *bytes = reinterpret_cast<const unsigned char *>(next_);
    *word = (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) |
            uint32_t{bytes[3]};
    next_ += 4;
    return true;
  }

 private:
  const char *next_;
  const char *end_;
};

}  // namespace kq::platform

#endif
