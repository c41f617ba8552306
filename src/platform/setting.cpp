/*
 * Picks a setting's text from the environment variable, then the configuration store, then the
 * fallback, and copies it into the caller's buffer cut to fit. SettingIsOn reads that text into 16
 * bytes and reads any nonzero number as on.
 */
#include "platform/setting.h"

#include <cstdlib>
#include <cstring>

#include "platform/config_store.h"
#include "platform/text.h"

namespace kq::platform {
namespace {

// Needs size of at least 1, because strnlen stops at size - 1; e.g. size 4 and text "abcdef" copy
// "abc" plus the terminator.
void Copy(char *buffer, std::size_t size, const char *text) {
  const std::size_t length = strnlen(text, size - 1);
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
}

}  // namespace

void ReadSetting(const Setting &setting, char *buffer, std::size_t size) {
  // Copy would write at buffer[size - 1], so a zero size leaves the buffer alone.
  if (size == 0) return;
  const char *environment = std::getenv(setting.environment);
  if (environment != nullptr && environment[0] != '\0') {
    Copy(buffer, size, environment);
    return;
  }
  char stored[kConfigValueBufferSize];
  // An empty stored value falls through to the fallback, as an empty environment variable does.
  if (ReadConfigValue(setting.configuration, stored, sizeof stored) && stored[0] != '\0') {
    Copy(buffer, size, stored);
    return;
  }
  Copy(buffer, size, setting.fallback);
}

bool SettingIsOn(const Setting &setting) {
  char text[16];
  ReadSetting(setting, text, sizeof text);
  return TextToLong(text) != 0;
}

}  // namespace kq::platform
