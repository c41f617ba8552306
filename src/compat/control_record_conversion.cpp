#include "compat/control_record_conversion.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

#include "compat/text_cuts.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/record_copy.h"
#include "wire/wire_filters.h"

namespace kq::compat {
namespace {

constexpr std::size_t kAccessNameBytes = sizeof(KQAccessNameType);  // 31
constexpr std::size_t kAccessNameLength = kAccessNameBytes - 1;     // 30
// The protected form of protocols 12 and above is 120 characters.
constexpr std::size_t kProtectedFormLength = 120;

constexpr std::size_t kLanguageBytes = 16;

// Copies a text into a 31-byte array, cut to 30 bytes; null or empty gives
// an empty array (the target is already cleared).
void CopyCut(const char *text, KQAccessNameType target) {
  if (text == nullptr) return;
  const std::size_t length = strnlen(text, kAccessNameLength);
  std::memcpy(target, text, length);
  target[length] = '\0';
}

// A 31-byte array of a record that need not be terminated, into another,
// terminated.
void CopyArray(const KQAccessNameType source, KQAccessNameType target) {
  const std::size_t length = strnlen(source, kAccessNameLength);
  std::memcpy(target, source, length);
  target[length] = '\0';
}

// A copy of the client string's bytes; false when memory runs out.
bool CopyClientString(const KQByteList &source, KQByteList &target) {
  target.type = source.type;
  if (source.numItems == 0 || source.bytes == nullptr) return true;
  target.bytes = static_cast<unsigned char *>(rpc::AllocateZeroed(source.numItems));
  if (target.bytes == nullptr) return false;
  std::memcpy(target.bytes, source.bytes, source.numItems);
  target.numItems = source.numItems;
  return true;
}

// A copy of the first `length` bytes of a text, terminated; allocated like
// decoded data, so that the XDR release frees it.
char *CopyOf(const char *text, std::size_t length, bool &failed) {
  char *copy = static_cast<char *>(rpc::AllocateZeroed(length + 1));
  if (copy == nullptr) {
    failed = true;
    return nullptr;
  }
  std::memcpy(copy, text, length);
  return copy;
}

// A text of a fixed array that need not be terminated.
char *DuplicateArray(const char *array, std::size_t size, bool &failed) {
  return CopyOf(array, strnlen(array, size), failed);
}

char *Duplicate(const char *text, bool &failed) {
  return text != nullptr ? CopyOf(text, std::strlen(text), failed) : nullptr;
}

// The legacy form of a protected password: decrypted under the built-in
// key, then scrambled by the operation time. A password that does not
// decrypt, or whose clear text the older form cannot hold, is an error: a
// stand-in password would reach the server as if the caller had given it.
int LegacyForm(const char *protectedForm, uint32_t operationTime, KQAccessNameType target) {
  char text[kProtectedFormLength + 1] = {};
  std::memcpy(text, protectedForm, strnlen(protectedForm, kProtectedFormLength));
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct keyBuffer{};
  keyBuffer.length = crypto::kPasswordKeyBytes;
  keyBuffer.buffer = reinterpret_cast<char *>(key.bytes);
  int status = static_cast<int>(crypto::DecryptCharPasswordEx(&keyBuffer, text));
  if (status == 0 && strnlen(text, sizeof text) > kAccessNameLength)
    status = KQ_ERROR_CRYPTO_LENGTH;
  if (status == 0) {
    // The scrambler works in a buffer of at least 31 bytes.
    crypto::ScramblePassword(operationTime, text);
    CopyCut(text, target);
  }
  OPENSSL_cleanse(text, sizeof text);
  return status;
}

// The numbers every control-record layout carries alike.
template <class Source, class Target>
void CopyNumbers(const Source &source, Target &target) {
  target.sessionId = source.sessionId;
  target.operationTime = source.operationTime;
  target.apiLogMask = source.apiLogMask;
  target.clientValue = source.clientValue;
  target.clientKind = source.clientKind;
  target.timeout = source.timeout;
  target.reserved13 = source.reserved13;
  target.reserved14 = source.reserved14;
  target.reserved15 = source.reserved15;
  target.optionWord = source.optionWord;
  target.chunkSize = source.chunkSize;
  target.transferId = source.transferId;
  target.lastChunk = source.lastChunk;
}

// A deep copy of a property list, with the texts kept in the bytes they have.
bool CopyProperties(const KQFieldValueList &source, KQFieldValueList &target) {
  target = KQFieldValueList{};
  if (source.numItems == 0) return true;
  return wire::CopyThroughFilter(reinterpret_cast<xdrproc_t>(xdr_KQFieldValueList),
                                 const_cast<KQFieldValueList *>(&source), &target);
}

// The password in the 30-character form of protocols 7 to 11.
int OlderPassword(const RPCControlStruct &source, KQAccessNameType target) {
  if (source.password == nullptr || source.password[0] == '\0') return 0;
  if (strnlen(source.password, kAccessNameLength + 1) <= kAccessNameLength) {
    CopyCut(source.password, target);
    return 0;
  }
  return LegacyForm(source.password, static_cast<uint32_t>(source.operationTime), target);
}

// The language text as the 16-byte language of protocols 7 to 10.
void CopyLanguage(const char *language, char *target) {
  if (language != nullptr)
    std::memcpy(
        target, language,
        ClientCharacterBoundary(language, strnlen(language, kLanguageBytes), kLanguageBytes - 1));
}

// What the layouts of protocols 7 to 11 take alike from the current one:
// the password in the older form, the client string, the numbers and the
// user name. Returns 0 or the status of ConvertRPCControlStruct12To11.
template <class Older>
int DownFromCurrent(const RPCControlStruct &source, Older &target) {
  std::memset(&target, 0, sizeof target);
  if (const int status = OlderPassword(source, target.password); status != 0) return status;
  if (!CopyClientString(source.clientString, target.clientString)) {
    OPENSSL_cleanse(target.password, sizeof target.password);
    return KQ_ERROR_NO_MEMORY;
  }
  CopyNumbers(source, target);
  // Cut at a character, so that the name still codes in the server's set.
  CutToAccessName(source.user, target.user);
  return 0;
}

}  // namespace

int ConvertRPCControlStruct12To11(const RPCControlStruct *source, RPCControlStructV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  if (const int status = DownFromCurrent(*source, *target); status != 0) return status;
  bool failed = false;
  const RPCControlLocaleInfo &from = source->localeInfo;
  RPCControlLocaleInfo &to = target->localeInfo;
  to.locale = Duplicate(from.locale, failed);
  to.charSet = Duplicate(from.charSet, failed);
  to.localeText3 = Duplicate(from.localeText3, failed);
  to.localeText4 = Duplicate(from.localeText4, failed);
  to.localeText5 = Duplicate(from.localeText5, failed);
  to.localeText6 = Duplicate(from.localeText6, failed);
  CutToAccessName(source->name, target->name);
  if (!failed && !CopyProperties(source->properties, target->properties)) failed = true;
  if (failed) {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStructV11), target);
    OPENSSL_cleanse(target, sizeof *target);
    return KQ_ERROR_NO_MEMORY;
  }
  return 0;
}

int ConvertRPCControlStruct11To12(RPCControlStructV11 *source, RPCControlStruct *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  std::memset(target, 0, sizeof *target);
  bool failed = false;
  // An empty array becomes no text, which travels as an empty one.
  auto text = [&failed](const char *array) {
    return array[0] != '\0' ? DuplicateArray(array, kAccessNameBytes, failed) : nullptr;
  };
  target->user = text(source->user);
  target->password = text(source->password);
  target->name = text(source->name);
  if (failed) {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_RPCControlStruct), target);
    std::memset(target, 0, sizeof *target);
    return KQ_ERROR_NO_MEMORY;
  }
  // Taken over: the reply no longer holds them, so nothing is left behind
  // in the stub's reply record when it is cleared for its next call.
  target->clientString = source->clientString;
  source->clientString.numItems = 0;
  source->clientString.bytes = nullptr;
  target->localeInfo = source->localeInfo;
  source->localeInfo = RPCControlLocaleInfo{};
  target->properties = source->properties;
  source->properties = KQFieldValueList{};
  CopyNumbers(*source, *target);
  return 0;
}

int ConvertRPCControlStruct11To10(const RPCControlStructV11 *source, RPCControlStructV7 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  std::memset(target, 0, sizeof *target);
  if (!CopyClientString(source->clientString, target->clientString)) return KQ_ERROR_NO_MEMORY;
  CopyNumbers(*source, *target);
  CopyArray(source->user, target->user);
  CopyArray(source->password, target->password);
  CopyLanguage(source->localeInfo.locale, target->locale);
  return 0;
}

int ConvertRPCControlStruct12To10(const RPCControlStruct *source, RPCControlStructV7 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  if (const int status = DownFromCurrent(*source, *target); status != 0) return status;
  CopyLanguage(source->localeInfo.locale, target->locale);
  return 0;
}

int ConvertRPCControlStruct10To11(RPCControlStructV7 *source, RPCControlStructV11 *target) {
  if (source == nullptr || target == nullptr) return KQ_ERROR_NULL_ARGUMENT;
  std::memset(target, 0, sizeof *target);
  if (source->locale[0] != '\0') {
    bool failed = false;
    target->localeInfo.locale = DuplicateArray(source->locale, kLanguageBytes, failed);
    if (failed) return KQ_ERROR_NO_MEMORY;
  }
  CopyArray(source->user, target->user);
  CopyArray(source->password, target->password);
  // Taken over, as at the step above.
  target->clientString = source->clientString;
  source->clientString = KQByteList{};
  CopyNumbers(*source, *target);
  return 0;
}

void UnwrapClientString(RPCControlStructV7 &control) {
  unsigned char *bytes = control.clientString.bytes;
  const std::size_t size = control.clientString.numItems;
  if (size == 0 || bytes == nullptr) return;
  std::size_t count = 0;
  std::size_t at = 0;
  // The count in decimal, bounded by the bytes there are.
  while (at < size && bytes[at] >= '0' && bytes[at] <= '9') {
    count = count * 10 + (bytes[at] - '0');
    if (count > size) return;
    ++at;
  }
  const auto *colon = static_cast<unsigned char *>(std::memchr(bytes + at, ':', size - at));
  if (colon == nullptr) return;
  const std::size_t from = static_cast<std::size_t>(colon - bytes) + 1;
  if (count > size - from) return;
  std::memmove(bytes, bytes + from, count);
  std::memset(bytes + count, 0, size - count);
}

}  // namespace kq::compat
