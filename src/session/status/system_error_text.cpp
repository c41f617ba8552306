// Texts of system error numbers, for statuses and the recording files.
#include "session/status/system_error_text.h"

#include <cstdio>
#include <cstring>

namespace kq {
namespace {

constexpr std::size_t kErrnoTextSize = 128;
constexpr int kTextCut = 34;  // the C library's ERANGE: the text did not fit

// The C library's own text, or the empty text for a number it has none for
// (unlike strerror, which makes up "Unknown error n").
const char *ErrorDescription(int errorNumber) {
  const char *text = strerrordesc_np(errorNumber);
  return text != nullptr ? text : "";
}

}  // namespace

int GetErrnoText(int errorNumber, char *buffer, size_t size) {
  if (buffer == nullptr || size == 0) return kTextCut;
  const char *text = ErrorDescription(errorNumber);
  std::size_t length = std::strlen(text);
  if (length < size) {
    std::memcpy(buffer, text, length + 1);
    return 0;
  }
  std::memcpy(buffer, text, size - 1);
  buffer[size - 1] = '\0';
  return kTextCut;
}

const char *FormatSystemErrorText(int errorNumber, const char *path, char *buffer,
                                  std::size_t size) {
  char errorText[kErrnoTextSize];
  GetErrnoText(errorNumber, errorText, sizeof errorText);
  const char *shownPath = path != nullptr ? path : "";
  const char *separator = errorText[0] != '\0' && shownPath[0] != '\0' ? " : " : "";
  std::snprintf(buffer, size, "%s%s%s", errorText, separator, shownPath);
  return buffer;
}

}  // namespace kq
