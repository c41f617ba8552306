// Server version texts in the aligned form the library shows them in:
// "9.1.02 Patch 003" becomes " 9.01.02 patch 003".
#include "session/status/version_string.h"

#include <cstdio>
#include <cstring>

#include "platform/text.h"

namespace kq {
namespace {

constexpr int kLargestPart = 99;

bool InRange(int value, int lowest) {
  return value >= lowest && value <= kLargestPart;
}

}  // namespace

const char *FormatVersionString(const char *versionText, char *buffer, std::size_t size) {
  if (versionText == nullptr) return versionText;

  int major = platform::TextToLong(versionText);
  const char *firstDot = std::strchr(versionText, '.');
  if (!InRange(major, 1) || firstDot == nullptr) return versionText;
  int minor = platform::TextToLong(firstDot + 1);
  if (!InRange(minor, 0)) return versionText;
  const char *secondDot = std::strchr(firstDot + 1, '.');
  int patch = secondDot != nullptr ? platform::TextToLong(secondDot + 1) : 0;
  if (secondDot != nullptr && !InRange(patch, 0)) return versionText;

  // Server texts are of any length: every write below is bounded by the
  // buffer, and the result is cut at its last byte.
  int written = secondDot != nullptr
                    ? std::snprintf(buffer, size, "%2d.%02d.%02d", major, minor, patch)
                    : std::snprintf(buffer, size, "%2d.%02d", major, minor);
  std::size_t used = static_cast<std::size_t>(written);

  const char *rest = versionText + std::strspn(versionText, "0123456789.");
  const char *patchWord = platform::FindText(rest, "Patch");
  if (patchWord != nullptr) {
    std::snprintf(buffer + used, size - used, "%.*s%s%s", static_cast<int>(patchWord - rest), rest,
                  "p", patchWord + 1);
  } else {
    std::snprintf(buffer + used, size - used, "%s", rest);
  }
  return buffer;
}

}  // namespace kq
