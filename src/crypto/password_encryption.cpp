/*
 * Turns a password into the fixed 120-character base64 form and back. Encryption checks the
 * arguments and wraps the caller's key in a key record. It then hands the password and a fill
 * count to the salted-buffer encryptor, base64-encodes the result into a zeroed heap buffer and
 * copies that into the caller's 121-byte output. Decryption decodes the base64, runs the buffer
 * decryptor under the same kind of record and returns the clear bytes. The Char variants adapt
 * NUL-terminated strings; the decrypting one writes the clear text over the form in place.
 * Intermediate buffers that held secret or replayable bytes are discarded before returning.
 */
#include "crypto/password_encryption.h"
#include "crypto/secret_memory.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "crypto/base64.h"
#include "crypto/crypto_trace.h"
#include "crypto/salted_buffer.h"
#include "kq/wire_types.h"

namespace kq::crypto {
namespace {

// A key record over the caller's key bytes; the MAC key stays clear.
CryptoKeyRecord KeyRecordOf(const KQBufStruct *key, std::int32_t algorithm) {
  // The record points at the caller's key bytes rather than a copy, so the key must outlive the
  // call; nothing here releases it. The MAC key is zeroed and no prepared state is attached.
  return CryptoKeyRecord{reinterpret_cast<std::uint8_t *>(key->buffer),
                         key->length,
                         {},
                         static_cast<std::uint32_t>(algorithm),
                         nullptr};
}

}  // namespace

CryptoStatus EncryptPasswordEx(const KQBufStruct *key, std::int32_t algorithm,
                               const KQBufStruct *password, char *out) {
  // A zero-length password may have a null buffer; a non-empty one may not. These checks return
  // before anything is traced.
  if (key == nullptr || password == nullptr || out == nullptr ||
      (password->buffer == nullptr && password->length > 0))
    return kArgumentMissing;
  if (password->length > kMaximumPasswordBytes) return kLengthOutOfBounds;
  CryptoTrace(kTraceEntry, "EncryptPasswordEx\n");
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->EncryptPasswordEx Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  CryptoKeyRecord record = KeyRecordOf(key, algorithm);
  std::uint8_t *encrypted = nullptr;
  std::uint32_t encryptedCount = 0;
  // The fill count makes password, fill and length word add up to the 40-byte frame, so passwords
  // of every allowed length give encrypted buffers of one size.
  CryptoStatus status = EncryptSaltedBuffer(
      &record, true, reinterpret_cast<const std::uint8_t *>(password->buffer), password->length,
      kFramedPasswordBytes - kLengthWordBytes - password->length, &encrypted, &encryptedCount);
  if (status != kCryptoOk) return failed(status);
  // The form is replayable: the trace gets its lengths only.
  CryptoTrace(kTracePasswordDetail, "Encrypted Buffer: (%u bytes)\n", encryptedCount);
  // Base64 needs 4 characters per 3 bytes, which 3n/2+4 exceeds with room for the NUL: for 48
  // bytes, 64 characters go into a 76-byte buffer. calloc's zero fill supplies the terminator that
  // strlen relies on below.
  std::size_t textSize = 3 * static_cast<std::size_t>(encryptedCount) / 2 + 4;
  auto *text = static_cast<char *>(std::calloc(textSize, 1));
  if (text == nullptr) {
    DiscardSecret(encrypted, encryptedCount);
    return failed(kNoMemory);
  }
  EncodeBase64(encrypted, encryptedCount, nullptr, text);
  DiscardSecret(encrypted, encryptedCount);
  std::size_t length = std::strlen(text);
  CryptoTrace(kTracePasswordDetail, "EncryptPasswordEx Base64:[%zu characters]\n", length);
  // A form over 120 characters would not fit the 121-byte output, so it is rejected and out stays
  // untouched.
  if (length > kEncryptedFormLength) {
    DiscardSecret(text, textSize);
    return failed(kLengthOutOfBounds);
  }
  // All 121 bytes are zeroed before the copy, so out ends NUL-filled after the form whatever it
  // held before.
  std::memset(out, 0, kEncryptedFormLength + 1);
  std::memcpy(out, text, length);
  DiscardSecret(text, textSize);
  return kCryptoOk;
}

CryptoStatus EncryptCharPasswordEx(const char *password, const KQBufStruct *key, char *out) {
  CryptoTrace(kTraceEntry, "EncryptCharPasswordEx\n");
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->EncryptCharPasswordEx Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  if (password == nullptr || key == nullptr || out == nullptr) return failed(kArgumentMissing);
  std::size_t length = std::strlen(password);
  if (length > kMaximumPasswordBytes) return failed(kLengthOutOfBounds);
  // The copy lets out be the password's own buffer.
  KQBufStruct copy{0, nullptr};
  // An empty password leaves the copy at length 0 with a null buffer, which EncryptPasswordEx
  // accepts, so no zero-byte allocation is made.
  if (length > 0) {
    copy.buffer = static_cast<char *>(std::malloc(length));
    if (copy.buffer == nullptr) return failed(kNoMemory);
    std::memcpy(copy.buffer, password, length);
    copy.length = static_cast<std::uint32_t>(length);
  }
  CryptoStatus status = EncryptPasswordEx(key, kDataAlgorithmDes, &copy, out);
  DiscardSecret(copy.buffer, copy.length);
  return status == kCryptoOk ? status : failed(status);
}

CryptoStatus DecryptPasswordEx(const KQBufStruct *key, std::int32_t algorithm, const char *text,
                               KQBufStruct *pswdDecrypt) {
  auto missing = [](const char *item) {
    CryptoTrace(kTraceFailure, "-->DecryptPasswordEx Failed:(%d) item:[%s]\n",
                static_cast<int>(kArgumentMissing), item);
    return kArgumentMissing;
  };
  if (key == nullptr) return missing("encryptKeyData");
  if (pswdDecrypt == nullptr) return missing("pswdDecrypt");
  if (text == nullptr) return missing("text");
  // The output is cleared before any other outcome, so an empty text yields an empty result with
  // success and the caller never sees stale pointers.
  pswdDecrypt->length = 0;
  pswdDecrypt->buffer = nullptr;
  if (text[0] == '\0') return kCryptoOk;
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->DecryptPasswordEx Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  CryptoTrace(kTracePasswordDetail, "DecryptPasswordEx Base64:[%zu characters]\n",
              strnlen(text, kEncryptedFormLength + 1));
  unsigned char *decoded = nullptr;
  std::int32_t decodedCount = 0;
  if (CryptoStatus status = DecodeBase64(text, &decoded, &decodedCount); status != kCryptoOk)
    return failed(status);
  CryptoKeyRecord record = KeyRecordOf(key, algorithm);
  CryptoTrace(kTraceEntry, "DecryptPasswordEx\n");
  KQBufStruct input{static_cast<std::uint32_t>(decodedCount), reinterpret_cast<char *>(decoded)};
  CryptoStatus status = CRYPTLIB_DecryptBuffer(&record, true, &input, pswdDecrypt);
  CryptoTrace(kTracePasswordDetail, "Decrypt Buffer: (%d bytes)\n", decodedCount);
  if (status != kCryptoOk) {
    CryptoTrace(kTracePasswordDetail, "Decrypt Password:[FAILED]\n");
    // A failed decryption is only traced here; its status is returned after the decoded bytes are
    // wiped.
    failed(status);
  }
  DiscardSecret(decoded, static_cast<std::size_t>(decodedCount));
  return status;
}

CryptoStatus DecryptCharPasswordEx(const KQBufStruct *key, char *text) {
  if (key == nullptr || text == nullptr) {
    CryptoTrace(kTracePasswordDetail, "DecryptPasswordEx() NULL input\n");
    return kArgumentMissing;
  }
  KQBufStruct clear{0, nullptr};
  CryptoStatus status = DecryptPasswordEx(key, kDataAlgorithmDes, text, &clear);
  if (status != kCryptoOk) {
    CryptoTrace(kTracePasswordDetail, "DecryptPasswordEx() failed Error:%d\n",
                static_cast<int>(status));
    // Any decryption failure, including one from a wrong key, empties the text so no part of the
    // form stays behind.
    text[0] = '\0';
    return status;
  }
  std::size_t textLength = std::strlen(text);
  // The clear password is written over the form in place, so it must not be longer than the form's
  // text; otherwise the text is left as it was and the clear bytes are wiped. Since clear.length
  // is then at most textLength, the terminator below stays inside the original string.
  if (clear.length > textLength) {
    CryptoTrace(kTracePasswordDetail, "DecryptPasswordEx() Bad size (%u > %zu)\n", clear.length,
                textLength);
    DiscardSecret(clear.buffer, clear.length);
    return kLengthOutOfBounds;
  }
  if (clear.length > 0) std::memcpy(text, clear.buffer, clear.length);
  text[clear.length] = '\0';
  DiscardSecret(clear.buffer, clear.length);
  return kCryptoOk;
}

}  // namespace kq::crypto
