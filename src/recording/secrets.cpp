/*
 * Decides which values the recording files mask, and builds the masked form of a protected command
 * text. IsPasswordField and IsSecretServerSetting are plain lookups that writers test before
 * writing a value. MaskPasswordPart keeps the leading "+", swaps the protected part for
 * kMaskedSecret and keeps whatever command follows it.
 */
#include "recording/secrets.h"

#include <cstring>

#include "kq/codes.h"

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
    case KQ_SERVER_INFO_DB_PASSWORD:
    case KQ_SERVER_INFO_PUBLIC_KEY_ENCRYPTION_KEY:
    case KQ_SERVER_INFO_DSO_USER_PASSWORD:
    case KQ_SERVER_INFO_DSO_TARGET_PASSWORD:
    case KQ_SERVER_INFO_APPLICATION_SERVICE_PASSWORD:
    case KQ_SERVER_INFO_VOSTRIN_PASSWORD:
    case KQ_SERVER_INFO_PLUGIN_PASSWORD:
    case KQ_SERVER_INFO_PLUGIN_TARGET_PASSWORD:
    case KQ_SERVER_INFO_REMOTE_WORKFLOW_PASSWORD:
    case KQ_SERVER_INFO_REMOTE_WORKFLOW_TARGET_PASSWORD:
    case KQ_SERVER_INFO_REGISTRY_PASSWORD:
      return true;
    default:
      return false;
  }
}

std::string MaskPasswordPart(const char *text) {
  if (text == nullptr) return std::string();
  // A text without the leading "+" carries no protected part and is returned whole.
  if (text[0] != '+') return text;
  const std::size_t length = std::strlen(text);
  // The longer form when the text holds one whole: 120 base64 characters
  // after the "+" and a command behind them. Otherwise the shorter form,
  // whose characters may be anything printable.
  std::size_t form = kScrambledFormLength;
  // More than 121 characters are needed, so at least one command character follows the 120 that
  // are checked. A text of exactly 121 characters takes the short form.
  if (length > kEncryptedFormLength + 1) {
    bool base64 = true;
    for (std::size_t i = 1; i <= kEncryptedFormLength && base64; ++i)
      base64 = IsBase64Character(text[i]);
    if (base64) form = kEncryptedFormLength;
  }
  std::string masked = "+";
  masked += kMaskedSecret;
  // For example, a 40-character text in the short form keeps text[31..39], giving "+****" and 9
  // command characters. At 31 characters or fewer, only "+****" results.
  if (length > form + 1) masked += text + form + 1;
  return masked;
}

}  // namespace kq::recording
