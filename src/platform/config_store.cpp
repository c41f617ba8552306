#include "platform/config_store.h"

namespace kq::platform {

std::string ConfigFilePath() { return {}; }
bool ReadConfigValue(const char* name, char* buffer, std::size_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return false;
}
std::optional<std::string> ReadConfigValue(std::string_view name) { return std::nullopt; }
int ReadConfigList(const char* name, char* buffer, uint32_t* size) {
  if (size != nullptr) *size = 0;
  return 0;
}
bool ConfigIsWritable() { return false; }
bool WriteConfigValue(std::string_view name, std::string_view value) { return false; }
bool WriteConfigValue(const char* name, const char* value) { return false; }
bool WriteConfigList(std::string_view name, const std::vector<std::string>& texts) {
  return false;
}
bool RemoveConfigValue(std::string_view name) { return false; }

}  // namespace kq::platform
