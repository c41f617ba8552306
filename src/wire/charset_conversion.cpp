#include "wire/charset_conversion.h"

#include <cstdlib>
#include <cstring>

#include "platform/charset.h"

namespace {

constexpr long kCheckEightBitGrowth = 0x1;
constexpr long kCheckValidUtf8 = 0x2;

bool HasEightBit(const char *text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) {
      return true;
    }
  }
  return false;
}

}  // namespace

namespace kq::wire {

bool ConvertForServer(const char *source, std::size_t length, char *destination,
                      std::size_t destinationSize, std::size_t *convertedLength, int fromSet,
                      int toSet) {
  std::size_t converted = 0;
  // A conversion between two sets already refuses a source that is not
  // valid in its set; only a copy within one set needs the separate check.
  if ((fromSet == toSet && !platform::IsValidText(source, length, fromSet)) ||
      !platform::ConvertText(source, length, fromSet, toSet, destination, destinationSize,
                             &converted)) {
    if (destinationSize > 0) {
      destination[0] = '\0';
    }
    return false;
  }
  *convertedLength = converted;
  if (toSet != platform::kCharSetUtf8) {
    return true;
  }
  const long mode = GetCheckConversionMode();
  bool refused = false;
  // Eight-bit text converted into UTF-8 must grow; when it does not, the
  // client's character set was not what the text is written in.
  if ((mode & kCheckEightBitGrowth) && HasEightBit(source, length) && length >= converted) {
    refused = true;
  }
  if ((mode & kCheckValidUtf8) &&
      !platform::IsValidText(destination, converted, platform::kCharSetUtf8)) {
    refused = true;
  }
  if (refused) {
    destination[0] = '\0';
    return false;
  }
  return true;
}

bool ConvertForClient(const char *source, std::size_t length, char *destination,
                      std::size_t destinationSize, std::size_t *convertedLength, int fromSet,
                      int toSet) {
  std::size_t converted = 0;
  if (!platform::ConvertText(source, length, fromSet, toSet, destination, destinationSize,
                             &converted)) {
    return false;
  }
  *convertedLength = converted;
  return true;
}

}  // namespace kq::wire

int ConvertToServerCharSet(const char *source, char *destination, int fromSet, int toSet) {
  const std::size_t length = std::strlen(source);
  std::size_t converted = 0;
  return kq::wire::ConvertForServer(source, length, destination,
                                    kq::platform::ConversionBufferSize(length), &converted, fromSet,
                                    toSet)
             ? 1
             : 0;
}

int ConvertToClientCharSet(const char *source, char *destination, int fromSet, int toSet) {
  const std::size_t length = std::strlen(source);
  std::size_t converted = 0;
  if (!kq::wire::ConvertForClient(source, length, destination,
                                  kq::platform::ConversionBufferSize(length), &converted, fromSet,
                                  toSet)) {
    // Server text that does not convert reaches the client as it came.
    std::memcpy(destination, source, length + 1);
  }
  return 1;
}

long GetCheckConversionMode() {
  const char *value = std::getenv("KQCHECKCONVERSION");
  if (value == nullptr) {
    return 0;
  }
  return std::strtol(value, nullptr, 0);
}

int HasEightBitChar(const char *text) {
  return HasEightBit(text, std::strlen(text)) ? 1 : 0;
}
