#include "platform/charset.h"

namespace kq::platform {

int CharSetCode(const char* name) { return -1; }
bool CharSetName(int code, char* buffer, std::size_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return false;
}
bool CharSetNameFromLocale(const char* locale, char* buffer, std::size_t size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return false;
}
bool IsValidText(const char* text, int code) { return false; }
bool IsValidText(const char* text, std::size_t length, int code) { return false; }
bool ConvertText(const char* source, int fromCode, int toCode, char* destination,
                 std::size_t destinationSize, std::size_t* convertedLength) {
  if (destination != nullptr && destinationSize > 0) destination[0] = '\0';
  return false;
}
bool ConvertText(const char* source, std::size_t sourceLength, int fromCode, int toCode,
                 char* destination, std::size_t destinationSize,
                 std::size_t* convertedLength) {
  if (destination != nullptr && destinationSize > 0) destination[0] = '\0';
  return false;
}

}  // namespace kq::platform
