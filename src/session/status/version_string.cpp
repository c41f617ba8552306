// Server version texts in the aligned form the library shows them in:
// "9.1.02 Patch 003" becomes " 9.01.02 patch 003".
#include <cstdio>
#include <cstring>

#include "kq/session.h"
#include "platform/text.h"
#include "session/core/session_context.h"

namespace {

constexpr int kLargestPart = 99;

bool InRange(int value, int lowest) {
  return value >= lowest && value <= kLargestPart;
}

}  // namespace

extern "C" KQ_API const char *KQFormatVersionString(const char *versionText) {
  kq::SessionUse use(nullptr, nullptr);  // the session's end waits for the text
  kq::SessionContext *session = use.get();
  if (session == nullptr || versionText == nullptr) return versionText;

  int major = kq::platform::TextToLong(versionText);
  const char *firstDot = std::strchr(versionText, '.');
  if (!InRange(major, 1) || firstDot == nullptr) return versionText;
  int minor = kq::platform::TextToLong(firstDot + 1);
  if (!InRange(minor, 0)) return versionText;
  const char *secondDot = std::strchr(firstDot + 1, '.');
  int patch = secondDot != nullptr ? kq::platform::TextToLong(secondDot + 1) : 0;
  if (secondDot != nullptr && !InRange(patch, 0)) return versionText;

  // Server texts are of any length: every write below is bounded by the
  // buffer, and the result is cut at its last byte.
  char *buffer = session->versionText;
  const std::size_t size = sizeof session->versionText;
  int written = secondDot != nullptr
                    ? std::snprintf(buffer, size, "%2d.%02d.%02d", major, minor, patch)
                    : std::snprintf(buffer, size, "%2d.%02d", major, minor);
  std::size_t used = static_cast<std::size_t>(written);

  const char *rest = versionText + std::strspn(versionText, "0123456789.");
  const char *patchWord = kq::platform::FindText(rest, "Patch");
  if (patchWord != nullptr) {
    std::snprintf(buffer + used, size - used, "%.*s%s%s", static_cast<int>(patchWord - rest), rest,
                  "p", patchWord + 1);
  } else {
    std::snprintf(buffer + used, size - used, "%s", rest);
  }
  return buffer;
}
