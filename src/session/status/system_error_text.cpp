// Texts of system error numbers, for statuses and the recording files.
#include "session/status/system_error_text.h"

#include <cstdio>
#include <cstring>

#include "platform/charset.h"
#include "wire/status_text.h"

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
  if (buffer == nullptr || size == 0) return buffer;
  // The text becomes a status's appended text: a path that does not fit is
  // cut at a character of the client's set, never inside one.
  const std::size_t lead = std::strlen(errorText) + std::strlen(separator);
  const std::size_t room = lead < size - 1 ? size - 1 - lead : 0;
  const std::size_t kept = platform::CutAtCharacter(shownPath, std::strlen(shownPath), room,
                                                    wire::ClientStatusCharSet());
  std::snprintf(buffer, size, "%s%s%.*s", errorText, separator, static_cast<int>(kept), shownPath);
  return buffer;
}

}  // namespace kq
