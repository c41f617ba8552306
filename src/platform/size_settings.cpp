/*
 * Turns size settings' text into byte counts. The text is read with an empty default, so text that
 * is empty, zero or not all digits falls back to the setting's own number.
 */
#include "platform/size_settings.h"

#include "platform/config_store.h"
#include "platform/setting.h"

namespace kq::platform {

uint64_t ParseSize(const char *text) {
  if (text == nullptr || *text == '\0') return 0;
  uint64_t value = 0;
  for (const char *digit = text; *digit != '\0'; ++digit) {
    if (*digit < '0' || *digit > '9') return 0;
    const uint64_t next = static_cast<uint64_t>(*digit - '0');
    // Checks before multiplying: "18446744073709551616" fails on its final 6, so the whole text
    // gives 0.
    if (value > (UINT64_MAX - next) / 10) return 0;
    value = value * 10 + next;
  }
  return value;
}

uint64_t ReadSizeSetting(const SizeSetting &setting) {
  char text[kConfigValueBufferSize];
  ReadSetting(Setting{setting.configuration, setting.environment, ""}, text, sizeof text);
  const uint64_t value = ParseSize(text);
  return value != 0 ? value : setting.fallback;
}

}  // namespace kq::platform
