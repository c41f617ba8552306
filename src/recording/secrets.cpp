#include "recording/secrets.h"

#include <cstring>

namespace kq::recording {
namespace {

constexpr std::size_t kEncryptedFormLength = 120;
constexpr std::size_t kScrambledFormLength = 30;

bool IsBase64Character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '/' || c == '=';
}

}  // namespace

bool IsPasswordField(uint32_t fieldId) {
  return fieldId == 102 || fieldId == 123;
}

bool IsSecretServerSetting(uint32_t tag) {
  switch (tag) {
    case 10:   // database password
    case 129:  // encryption key
    case 151:
    case 152:
    case 153:
    case 154:  // distributed, application, mid-tier
    case 161:
    case 163:
    case 164:
    case 165:  // plug-in and remote workflow
    case 318:  // registry password
      return true;
    default:
      return false;
  }
}

std::string MaskPasswordPart(const char *text) {
  if (text == nullptr) return std::string();
  if (text[0] != '+') return text;
  const std::size_t length = std::strlen(text);
  // The longer form when the text holds one whole: 120 base64 characters
  // after the "+" and a command behind them. Otherwise the shorter form,
  // whose characters may be anything printable.
  std::size_t form = kScrambledFormLength;
  if (length > kEncryptedFormLength + 1) {
    bool base64 = true;
    for (std::size_t i = 1; i <= kEncryptedFormLength && base64; ++i)
      base64 = IsBase64Character(text[i]);
    if (base64) form = kEncryptedFormLength;
  }
  std::string masked = "+";
  masked += kMaskedSecret;
  if (length > form + 1) masked += text + form + 1;
  return masked;
}

}  // namespace kq::recording
