#include "platform/profile.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/config_store.h"

namespace kq::platform {
namespace {

std::size_t WriteCut(const char *text, char *buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t length = std::strlen(text);
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return length;
}

// A POSIX locale name ("de_DE.UTF-8@euro", "C.UTF-8", "POSIX") names the
// language as "de_DE" or "C": the codeset and modifier say how text is
// stored on this machine, not which language the user reads.
std::string LanguageOfLocaleName(const char *name) {
  std::string language(name, std::strcspn(name, ".@"));
  if (language == "POSIX") language = "C";
  return language;
}

}  // namespace

std::size_t ProfileLanguage(const char *defaultText, char *buffer, std::size_t size) {
  if (std::optional<std::string> setting = ReadConfigValue(kProfileLanguageSetting)) {
    return WriteCut(setting->c_str(), buffer, size);
  }
  for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char *value = std::getenv(variable);
    if (value != nullptr && value[0] != '\0')
      return WriteCut(LanguageOfLocaleName(value).c_str(), buffer, size);
  }
  return WriteCut(defaultText == nullptr ? "" : defaultText, buffer, size);
}

}  // namespace kq::platform
