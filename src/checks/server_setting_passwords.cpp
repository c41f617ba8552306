#include "checks/server_setting_passwords.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "checks/check_support.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "crypto/secret_memory.h"
#include "kq/codes.h"

namespace kq::checks {

namespace {

constexpr int32_t kFirstEncryptingVersion = 10;
constexpr std::size_t kFormLength = crypto::kEncryptedFormLength;
constexpr std::size_t kLegacyLength = crypto::kScrambledLength;

enum class PasswordSetting { kNone, kSingle, kList, kListAfterSecond };

PasswordSetting PasswordSettingOf(uint32_t tag) {
  switch (tag) {
    case KQ_SERVER_INFO_DSO_USER_PASSWORD:
    case KQ_SERVER_INFO_APPLICATION_SERVICE_PASSWORD:
    case KQ_SERVER_INFO_VOSTRIN_PASSWORD:  // the mid-tier's
    case KQ_SERVER_INFO_PLUGIN_PASSWORD:
    case KQ_SERVER_INFO_REMOTE_WORKFLOW_PASSWORD:
      return PasswordSetting::kSingle;
    case KQ_SERVER_INFO_DSO_TARGET_PASSWORD:
    case KQ_SERVER_INFO_REMOTE_WORKFLOW_TARGET_PASSWORD:
      return PasswordSetting::kList;
    case KQ_SERVER_INFO_PLUGIN_TARGET_PASSWORD:  // "name:port:password"
      return PasswordSetting::kListAfterSecond;
    default:
      return PasswordSetting::kNone;
  }
}

// Wipes and frees a text that may hold a clear password.
void DiscardText(char *text) {
  if (text != nullptr) crypto::DiscardSecret(text, std::strlen(text));
}

// Puts `text` (C heap) in place of the value's text, which is discarded.
void ReplaceText(KQValueStruct *value, char *text) {
  DiscardText(value->u.charVal);
  value->u.charVal = text;
}

// Gives up on a value: its text is discarded, it becomes a null value and
// the error is added.
int Refuse(KQValueStruct *value, int number, KQStatusList *status) {
  ReplaceText(value, nullptr);
  value->dataType = KQ_DATA_TYPE_NULL;
  return Fail(status, number);
}

// The 120-character form of a password of at most 30 bytes into `out`
// (kFormLength + 1 bytes). Returns 0 or the encryption's error.
crypto::CryptoStatus EncryptInto(std::string_view password, char *out) {
  if (password.size() > crypto::kMaximumPasswordBytes) return crypto::kLengthOutOfBounds;
  char clear[crypto::kMaximumPasswordBytes + 1] = {};
  password.copy(clear, password.size());
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  const crypto::CryptoStatus result = crypto::EncryptCharPasswordEx(clear, &keyBuffer, out);
  OPENSSL_cleanse(clear, sizeof clear);
  return result;
}

// The text with the part from `partStart` on replaced by its 30-character
// scrambled form. Returns 0 or the number of the failure.
int ScrambleTail(KQValueStruct *value, std::size_t partStart, KQStatusList *status) {
  const char *text = value->u.charVal;
  const std::size_t partLength = std::strlen(text + partStart);
  if (partLength > kLegacyLength) return Refuse(value, KQ_ERROR_CRYPTO_LENGTH, status);
  // The scrambler fills the part up to 30 characters in place.
  char *replacement = static_cast<char *>(std::calloc(partStart + kLegacyLength + 1, 1));
  if (replacement == nullptr) return Refuse(value, KQ_ERROR_OUT_OF_MEMORY, status);
  std::memcpy(replacement, text, partStart + partLength);
  crypto::ScramblePassword(crypto::ServerSettingScrambleKey(), replacement + partStart);
  ReplaceText(value, replacement);
  return 0;
}

// Where the password part of a list item begins: after its first ':' (its
// second with `afterSecond`), looking from `from`; npos when it has none.
std::size_t PasswordStart(std::string_view item, std::size_t from, bool afterSecond) {
  std::size_t colon = item.find(':', from);
  if (afterSecond && colon != std::string_view::npos) colon = item.find(':', colon + 1);
  return colon == std::string_view::npos ? colon : colon + 1;
}

std::size_t LeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? text.size() : first;
}

// Below protocol 10, a list setting carries one password: the rest of the
// text after the separator of its first item.
int ScrambleListPassword(KQValueStruct *value, bool afterSecond, KQStatusList *status) {
  const std::string_view text = value->u.charVal;
  const std::size_t start = PasswordStart(text, LeadingBlanks(text), afterSecond);
  if (start == std::string_view::npos) return 0;
  return ScrambleTail(value, start, status);
}

}  // namespace

int EncryptServerInfoPassword(KQValueStruct *value, KQStatusList *status) {
  char *form = static_cast<char *>(std::calloc(kFormLength + 1, 1));
  if (form == nullptr) return Refuse(value, KQ_ERROR_OUT_OF_MEMORY, status);
  const std::string_view text = Text(value->u.charVal);
  const crypto::CryptoStatus result = EncryptInto(text.substr(0, kFormLength), form);
  if (result != crypto::kCryptoOk) {
    crypto::DiscardSecret(form, kFormLength + 1);
    return Refuse(value, static_cast<int>(result), status);
  }
  ReplaceText(value, form);
  return 0;
}

int EncryptServerInfoPasswordList(KQValueStruct *value, bool secondSeparator,
                                  KQStatusList *status) {
  if (value->dataType != KQ_DATA_TYPE_CHAR || value->u.charVal == nullptr) return 0;
  const std::string_view whole = value->u.charVal;
  std::string_view rest = whole.substr(LeadingBlanks(whole));
  if (rest.empty()) return 0;
  // Each item grows by at most the form's length.
  const std::size_t items = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), ';')) + 1;
  if (items > (std::numeric_limits<std::size_t>::max() - rest.size() - 1) / kFormLength)
    return Refuse(value, KQ_ERROR_OUT_OF_MEMORY, status);
  const std::size_t size = rest.size() + items * kFormLength + 1;
  char *out = static_cast<char *>(std::calloc(size, 1));
  if (out == nullptr) return Refuse(value, KQ_ERROR_OUT_OF_MEMORY, status);
  std::size_t used = 0;
  auto append = [&](std::string_view part) {
    part.copy(out + used, part.size());
    used += part.size();
  };
  while (true) {
    const std::size_t end = std::min(rest.find(';'), rest.size());
    const std::string_view item = rest.substr(0, end);
    const std::size_t start = PasswordStart(item, LeadingBlanks(item), secondSeparator);
    if (start == std::string_view::npos || item.size() - start == kFormLength) {
      // No password part, or one already protected.
      append(item);
    } else {
      char form[kFormLength + 1] = {};
      const crypto::CryptoStatus result = EncryptInto(item.substr(start), form);
      if (result != crypto::kCryptoOk) {
        crypto::DiscardSecret(out, size);
        return Refuse(value, static_cast<int>(result), status);
      }
      append(item.substr(0, start));
      append(std::string_view(form, kFormLength));
    }
    if (end == rest.size()) break;
    append(";");
    rest.remove_prefix(end + 1);
    // The last item goes without the blanks before it, so that the name it
    // starts with has none; the blanks before an earlier item stay as given.
    if (rest.find(';') == std::string_view::npos) rest.remove_prefix(LeadingBlanks(rest));
    if (rest.empty()) break;
  }
  ReplaceText(value, out);
  return 0;
}

int EncodeServerInfoPasswords(KQServerInfoList *list, int32_t protocolVersion,
                              KQStatusList *status) {
  if (auto done = OpenList(list, false, KQ_ERROR_SERVER_SETTING_LIST_EMPTY, status)) return *done;
  const bool encrypting = protocolVersion >= kFirstEncryptingVersion;
  for (uint32_t i = 0; i < list->numItems; ++i) {
    KQServerInfoStruct &setting = list->items[i];
    KQValueStruct *value = &setting.value;
    if (value->dataType != KQ_DATA_TYPE_CHAR || value->u.charVal == nullptr) continue;
    const PasswordSetting kind = PasswordSettingOf(setting.operation);
    int result = 0;
    switch (kind) {
      case PasswordSetting::kNone:
        break;
      case PasswordSetting::kSingle:
        result =
            encrypting ? EncryptServerInfoPassword(value, status) : ScrambleTail(value, 0, status);
        break;
      case PasswordSetting::kList:
      case PasswordSetting::kListAfterSecond: {
        const bool afterSecond = kind == PasswordSetting::kListAfterSecond;
        result = encrypting ? EncryptServerInfoPasswordList(value, afterSecond, status)
                            : ScrambleListPassword(value, afterSecond, status);
        break;
      }
    }
    if (result != 0) return result;
  }
  return 0;
}

}  // namespace kq::checks
