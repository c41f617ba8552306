// Text helpers used by the session core and the argument checks, and the
// reading of numeric settings with the width of the original 32-bit long.
#ifndef KQ_PLATFORM_TEXT_H
#define KQ_PLATFORM_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kq::platform {

// Copies at most `count` characters of `source` into `destination`, stopping
// after a NUL. The caller terminates: when `source` is `count` characters or
// longer, no NUL is written. Returns `destination`.
char *CopyBounded(char *destination, const char *source, std::size_t count);

// First and last occurrence of `character` in `text`; null when absent.
const char *FindChar(const char *text, char character);
const char *FindLastChar(const char *text, char character);
// First occurrence of `sought` in `text` (case-sensitive); null when absent.
// An empty `sought` is found at the start of `text`.
const char *FindText(const char *text, const char *sought);
// Length of the leading run of `text` made only of characters of `set`.
std::size_t SpanOfSet(const char *text, const char *set);
// Index of the first character of `text` that is in `set`, or the length of
// `text` when none is.
std::size_t IndexOfFirstInSet(const char *text, const char *set);

// Splits a text at any of `separators` without writing into it. `*cursor`
// points at the rest of the text; null means no tokens are left. Each call
// stores the next token (which may be empty: adjacent separators and a
// leading separator keep their positions, so ":400" gives "" then "400")
// and moves the cursor past its separator, or to null after the last token.
// Returns false, leaving `*token` empty, when no token is left.
bool NextToken(const char **cursor, const char *separators, std::string_view *token);

// Reads a decimal number as the 32-bit run-time conversion does: leading
// white space, then an optional sign, then digits up to the first character
// that is not one; no digits give 0. Values beyond the 32-bit range clamp to
// INT32_MAX or INT32_MIN. A null text gives 0.
int32_t TextToLong(const char *text);
int32_t TextToLong(std::string_view text);

// The digits TextToLong reads: passes `*at` over the decimal digits before
// `end` and gives the number they spell, which stops growing once it is past
// INT32_MAX + 1 (so that any number of digits is safe and still clamps).
inline int64_t ReadDigits(const char **at, const char *end) {
  constexpr int64_t kPastRange = int64_t{INT32_MAX} + 1;
  int64_t magnitude = 0;
  const char *next = *at;
  for (; next != end && *next >= '0' && *next <= '9'; ++next)
    if (magnitude <= kPastRange) magnitude = magnitude * 10 + (*next - '0');
  *at = next;
  return magnitude;
}

// A magnitude ReadDigits gave, with its sign, clamped to 32 bits.
inline int32_t SignedClamped(int64_t magnitude, bool negative) {
  if (negative) return magnitude > INT32_MAX ? INT32_MIN : static_cast<int32_t>(-magnitude);
  return magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(magnitude);
}

}  // namespace kq::platform

#endif
