/*
 * Builds the password list for an entry change: PreparePasswordFieldValues copies the working list
 * item by item and, for each non-null character value of field 102 or 123, swaps in a zeroed
 * buffer of its own holding the re-encoded text. Field 102 goes through EncodeHashedPassword and
 * field 123 through EncodeEncryptedPassword; both write through CopyCut into a buffer that SizeOf
 * sizes. Any error frees what was built and leaves the list empty, and
 * FreeTranscodedFieldValueList hands each owned text to DiscardSecret before freeing the array.
 */
#include "api/entry/password_values.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_hash.h"
#include "crypto/password_scrambler.h"
#include "crypto/secret_memory.h"
#include "kq/session.h"
#include "platform/message_numbers.h"
#include "session/first_contact/control_record_builder.h"

namespace kq::entry {

namespace {

using crypto::PasswordKeyRole;

// Servers below this version take the scrambled 30-character form.
constexpr int32_t kFirstHashingVersion = 10;
constexpr std::size_t kPasswordLength = crypto::kMaximumPasswordBytes;
constexpr std::size_t kEncryptedLength = crypto::kEncryptedFormLength;
constexpr char kHashedFieldText[] = "102";

// The same test in FreeTranscodedFieldValueList picks out the buffers this list owns, so an item
// whose allocation failed (null text) is neither encoded nor wiped.
bool IsPasswordItem(const KQFieldValueStruct &item) {
  return (item.fieldId == kHashedPasswordField || item.fieldId == kEncryptedPasswordField) &&
         item.value.dataType == KQ_DATA_TYPE_CHAR && item.value.u.charVal != nullptr;
}

std::size_t SizeOf(KQInternalId field) {
  return (field == kHashedPasswordField ? kPasswordLength : kEncryptedLength) + 1;
}

int Fail(KQStatusList *status, int number, const char *appended = "") {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, appended);
}

// The password converted between the client's and the server's character
// sets when one of them is UTF-8; wiped on destruction.
struct Transcoded {
  char *text = nullptr;
  ~Transcoded() {
    if (text != nullptr) crypto::DiscardSecret(text, std::strlen(text));
  }
};

void CopyCut(char *target, const char *source, std::size_t limit) {
  // At most limit characters are copied, so target needs limit + 1 bytes; a longer source is cut,
  // not refused.
  const std::size_t length = strnlen(source, limit);
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// Field 102: the scrambled form below version 10, else the hash form (a
// value of exactly 28 characters is taken as hashed already).
int EncodeHashedPassword(const SessionContext &session, int32_t version, const char *password,
                         char *out, KQStatusList *status) {
  Transcoded transcoded;
  if (version < kFirstHashingVersion) {
    if (int error = TranscodePassword(session, password, &transcoded.text))
      return Fail(status, error, kHashedFieldText);
    // Below version 10 the text is converted before it is cut; from version 10 on it is cut first,
    // and any converted text is cut again.
    CopyCut(out, transcoded.text != nullptr ? transcoded.text : password, kPasswordLength);
    crypto::ScramblePassword(crypto::EntryScrambleKey(), out);
    return 0;
  }
  CopyCut(out, password, kPasswordLength);
  // The check runs on the cut, unconverted text: a value of exactly the hash length is sent
  // untouched, neither converted nor hashed again.
  if (std::strlen(out) == static_cast<std::size_t>(crypto::kHashFormLength)) return 0;
  if (int error = TranscodePassword(session, out, &transcoded.text))
    return Fail(status, error, kHashedFieldText);
  if (transcoded.text != nullptr) CopyCut(out, transcoded.text, kPasswordLength);
  if (crypto::CryptoStatus error = crypto::HashPassword(out))
    return Fail(status, static_cast<int>(error));
  return 0;
}

crypto::CryptoStatus DecryptWith(PasswordKeyRole role, char *text) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key = crypto::BuiltInPasswordKey(role);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  return crypto::DecryptCharPasswordEx(&buffer, text);
}

// Field 123: a stored 120-character form is decrypted (key C, then A, then
// B), then the clear password is encrypted under key C.
int EncodeEncryptedPassword(const char *password, char *out, KQStatusList *status) {
  CopyCut(out, password, kEncryptedLength);
  // A value of the full encrypted length, including a longer one cut to it, is taken as a stored
  // form; shorter values are encrypted as given.
  if (std::strlen(out) == kEncryptedLength) {
    crypto::CryptoStatus error = crypto::kDecryptionRefused;
    for (PasswordKeyRole role : {PasswordKeyRole::C, PasswordKeyRole::A, PasswordKeyRole::B}) {
      // Each key starts again from the caller's text rather than from what the previous attempt
      // left in out.
      CopyCut(out, password, kEncryptedLength);
      error = DecryptWith(role, out);
      // Only a refusal moves on to the next key. Example: a form made under key A is refused by C
      // and accepted by A, so B is never tried; if all three refuse, the error stays
      // kDecryptionRefused and fails below.
      if (error != crypto::kDecryptionRefused) break;
    }
    if (error != crypto::kCryptoOk) return Fail(status, static_cast<int>(error));
  }
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(PasswordKeyRole::C);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  if (crypto::CryptoStatus error = crypto::EncryptCharPasswordEx(out, &buffer, out))
    return Fail(status, static_cast<int>(error));
  return 0;
}

}  // namespace

int PreparePasswordFieldValues(const SessionContext &session, int32_t version,
                               const KQFieldValueList &working, KQFieldValueList *passwords,
                               KQStatusList *status) {
  passwords->numItems = 0;
  passwords->items = nullptr;
  bool any = false;
  // The scan stops at the first password item; a list without any leaves passwords empty as set
  // above.
  for (uint32_t i = 0; i < working.numItems && !any; ++i) any = IsPasswordItem(working.items[i]);
  if (!any) return 0;

  auto *items =
      static_cast<KQFieldValueStruct *>(std::calloc(working.numItems, sizeof(KQFieldValueStruct)));
  if (items == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  KQFieldValueList built{0, items};
  for (uint32_t i = 0; i < working.numItems; ++i) {
    KQFieldValueStruct &item = built.items[built.numItems++];
    item = working.items[i];
    if (!IsPasswordItem(item)) continue;
    const char *password = item.value.u.charVal;
    // The caller's text is kept in password and only this item's pointer is replaced, so the
    // working list's text is never written.
    item.value.u.charVal = static_cast<char *>(std::calloc(SizeOf(item.fieldId), 1));
    int result = KQ_MESSAGE_ERROR;
    if (item.value.u.charVal == nullptr) {
      Fail(status, KQ_ERROR_OUT_OF_MEMORY);
    } else if (item.fieldId == kHashedPasswordField) {
      result = EncodeHashedPassword(session, version, password, item.value.u.charVal, status);
    } else {
      result = EncodeEncryptedPassword(password, item.value.u.charVal, status);
    }
    // Only results at or above KQ_MESSAGE_ERROR stop; the item just counted is freed with the
    // rest, and passwords stays empty.
    if (result >= KQ_MESSAGE_ERROR) {
      FreeTranscodedFieldValueList(&built, 0);
      return result;
    }
  }
  *passwords = built;
  return 0;
}

void FreeTranscodedFieldValueList(KQFieldValueList *passwords, KQBoolean freeStruct) {
  if (passwords == nullptr) return;
  for (uint32_t i = 0; passwords->items != nullptr && i < passwords->numItems; ++i) {
    KQFieldValueStruct &item = passwords->items[i];
    // The full buffer size is passed, not the text length, so bytes after an early NUL are covered
    // too.
    if (IsPasswordItem(item)) crypto::DiscardSecret(item.value.u.charVal, SizeOf(item.fieldId));
  }
  std::free(passwords->items);
  if (freeStruct != 0) {
    std::free(passwords);
    return;
  }
  passwords->numItems = 0;
  passwords->items = nullptr;
}

}  // namespace kq::entry
