// Texts of system error numbers, for statuses and the recording files.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kq/session.h"
#include "session/core/session_context.h"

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

extern "C" {

KQ_API int KQGetErrnoText(int errorNumber, char *buffer, size_t size) {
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

KQ_API const char *KQGetSystemErrorText(const char *path) {
  int errorNumber = errno;
  kq::SessionUse use(nullptr, nullptr);  // the session's end waits for the text
  kq::SessionContext *session = use.get();
  if (session == nullptr) return path;
  char errorText[kErrnoTextSize];
  KQGetErrnoText(errorNumber, errorText, sizeof errorText);
  const char *shownPath = path != nullptr ? path : "";
  const char *separator = errorText[0] != '\0' && shownPath[0] != '\0' ? " : " : "";
  std::snprintf(session->systemErrorText, sizeof session->systemErrorText, "%s%s%s", errorText,
                separator, shownPath);
  return session->systemErrorText;
}

}  // extern "C"
