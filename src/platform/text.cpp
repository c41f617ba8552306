/*
 * Text helpers that wrap the C string functions so that a null text gives null or 0 and a null set
 * counts as empty, a tokenizer that never writes into its text, and decimal reading clamped to 32
 * bits. TextToLong skips blanks and one sign itself, then leaves the digits to ReadDigits and
 * SignedClamped from the header.
 */
#include "platform/text.h"

#include <cstring>

namespace kq::platform {

char *CopyBounded(char *destination, const char *source, std::size_t count) {
  std::size_t i = 0;
  for (; i < count && source[i] != '\0'; ++i) destination[i] = source[i];
  if (i < count) destination[i] = '\0';
  return destination;
}

const char *FindChar(const char *text, char character) {
  if (text == nullptr) return nullptr;
  return std::strchr(text, character);
}

const char *FindLastChar(const char *text, char character) {
  if (text == nullptr) return nullptr;
  return std::strrchr(text, character);
}

const char *FindText(const char *text, const char *sought) {
  if (text == nullptr || sought == nullptr) return nullptr;
  return std::strstr(text, sought);
}

std::size_t SpanOfSet(const char *text, const char *set) {
  if (text == nullptr) return 0;
  return std::strspn(text, set == nullptr ? "" : set);
}

std::size_t IndexOfFirstInSet(const char *text, const char *set) {
  if (text == nullptr) return 0;
  return std::strcspn(text, set == nullptr ? "" : set);
}

bool NextToken(const char **cursor, const char *separators, std::string_view *token) {
  *token = {};
  if (cursor == nullptr || *cursor == nullptr) return false;
  const char *start = *cursor;
  std::size_t length = std::strcspn(start, separators == nullptr ? "" : separators);
  *token = std::string_view(start, length);
  *cursor = start[length] == '\0' ? nullptr : start + length + 1;
  return true;
}

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

int32_t TextToLong(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const char *digits = text.data() + i;
  // The sign must touch the digits, so "- 5" reads 0. "-2147483649" gives a magnitude of
  // 2147483649, which is past INT32_MAX, so the result is INT32_MIN.
  return SignedClamped(ReadDigits(&digits, text.data() + text.size()), negative);
}

int32_t TextToLong(const char *text) {
  if (text == nullptr) return 0;
  return TextToLong(std::string_view(text));
}

}  // namespace kq::platform
