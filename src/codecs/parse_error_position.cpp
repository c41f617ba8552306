/*
 * Writes a parse error's position with up to 15 characters on each side of a caret.
 */
#include <cstdio>
#include <cstring>

#include "codecs/qualifier_language.h"

namespace kq::codecs {

void FormatParseErrorPosition(char *buffer, int position, const char *text) {
  constexpr int kContext = 15;
  buffer[0] = '\0';
  if (text == nullptr) return;
  const std::size_t length = std::strlen(text);
  if (position < 0 || static_cast<std::size_t>(position) > length) return;
  // Position 20 in a 40-character text gives "...", 15 characters, "^", 15 characters and "...)";
  // at 15 or less no leading dots.
  const int before = position >= 16 ? kContext : position;
  const std::size_t after = length - static_cast<std::size_t>(position);
  std::snprintf(buffer, kParseErrorTextSize, "position %d   (%s%.*s^%.*s%s", position,
                position >= 16 ? "..." : "", before, text + position - before, kContext,
                text + position, after > kContext ? "...)" : ")");
}

}  // namespace kq::codecs
