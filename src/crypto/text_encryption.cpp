/*
 * Turns text into Base64 ciphertext and back under a key given as text. The key's bytes form a DES
 * key record, and the text passes through the salted buffer layer with salting on and no fill.
 * When the digest flag is positive, an MD5 digest of the ciphertext is put in front before Base64
 * encoding. DecryptCharData reverses these steps, checking that prefix before any decryption, and
 * returns a NUL-terminated C-heap string.
 */
#include "crypto/text_encryption.h"
#include "crypto/secret_memory.h"

#include <cstdlib>
#include <cstring>

#include <openssl/crypto.h>

#include "crypto/base64.h"
#include "crypto/crypto_trace.h"
#include "crypto/openssl_context.h"
#include "crypto/salted_buffer.h"

namespace kq::crypto {
namespace {

// The key length is the key text's length as counted by strnlen. The record points at the caller's
// text, which must stay valid while the record is used.
CryptoKeyRecord KeyRecordOf(const char *keyText) {
  return CryptoKeyRecord{reinterpret_cast<std::uint8_t *>(const_cast<char *>(keyText)),
                         static_cast<std::uint32_t>(strnlen(keyText, UINT32_MAX)),
                         {},
                         kDataAlgorithmDes,
                         nullptr};
}

}  // namespace

CryptoStatus ComputeMd5(const std::uint8_t *bytes, std::uint32_t count, std::uint8_t out[16]) {
  return ComputeMd5Digest(bytes, count, out) ? kCryptoOk : kCryptoStepFailed;
}

CryptoStatus EncryptCharData(std::int32_t digestFlag, const char *clearText, const char *keyText,
                             char **out) {
  CryptoTrace(kTraceEntry, "EncryptCharData\n");
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->EncryptCharData Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  if (clearText == nullptr || keyText == nullptr || out == nullptr) return failed(kArgumentMissing);
  CryptoKeyRecord key = KeyRecordOf(keyText);
  std::size_t clearLength = std::strlen(clearText);
  // Lengths above UINT32_MAX / 2 are refused before the cast to a 32-bit count.
  if (clearLength > UINT32_MAX / 2) return failed(kLengthOutOfBounds);

  std::uint8_t *encrypted = nullptr;
  std::uint32_t encryptedCount = 0;
  CryptoStatus status =
      EncryptSaltedBuffer(&key, true, reinterpret_cast<const std::uint8_t *>(clearText),
                          static_cast<std::uint32_t>(clearLength), 0, &encrypted, &encryptedCount);
  if (status != kCryptoOk) return failed(status);
  if (digestFlag > 0) {
    auto *prefixed = static_cast<std::uint8_t *>(
        std::malloc(static_cast<std::size_t>(encryptedCount) + kDigestPrefixBytes));
    if (prefixed == nullptr) {
      DiscardSecret(encrypted, encryptedCount);
      return failed(kNoMemory);
    }
    // The digest fills the front of the new buffer and the ciphertext follows it, so the digest
    // covers only the ciphertext.
    status = ComputeMd5(encrypted, encryptedCount, prefixed);
    std::memcpy(prefixed + kDigestPrefixBytes, encrypted, encryptedCount);
    DiscardSecret(encrypted, encryptedCount);
    encrypted = prefixed;
    encryptedCount += kDigestPrefixBytes;
    if (status != kCryptoOk) {
      DiscardSecret(encrypted, encryptedCount);
      return failed(status);
    }
  }
  char *text = nullptr;
  status = EncodeBase64Lines(encrypted, encryptedCount, &text);
  DiscardSecret(encrypted, encryptedCount);
  if (status != kCryptoOk) return failed(status);
  std::size_t length = std::strlen(text);
  // Drops one trailing newline from the encoder's output; any inner line breaks stay.
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = '\0';
  *out = text;
  return kCryptoOk;
}

CryptoStatus DecryptCharData(std::int32_t digestFlag, const char *encryptedText,
                             const char *keyText, char **out) {
  CryptoTrace(kTraceEntry, "DecryptCharData\n");
  auto failed = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "-->DecryptCharData Failed:(%d)\n", static_cast<int>(status));
    return status;
  };
  if (encryptedText == nullptr || keyText == nullptr || out == nullptr)
    return failed(kArgumentMissing);
  CryptoKeyRecord key = KeyRecordOf(keyText);
  unsigned char *decoded = nullptr;
  std::int32_t decodedCount = 0;
  if (CryptoStatus status = DecodeBase64(encryptedText, &decoded, &decodedCount);
      status != kCryptoOk)
    return failed(status);
  std::uint32_t count = static_cast<std::uint32_t>(decodedCount);
  const std::uint8_t *cipherText = decoded;
  if (digestFlag > 0) {
    std::uint8_t digest[16];
    CryptoStatus status = kCryptoOk;
    // Decoded text no longer than the prefix holds no ciphertext and counts as a wrong prefix.
    // Otherwise the digest is compared with CRYPTO_memcmp, whose time does not depend on where the
    // bytes differ.
    if (count <= kDigestPrefixBytes)
      status = kDigestPrefixWrong;
    else if ((status = ComputeMd5(decoded + kDigestPrefixBytes, count - kDigestPrefixBytes,
                                  digest)) == kCryptoOk &&
             CRYPTO_memcmp(digest, decoded, kDigestPrefixBytes) != 0)
      status = kDigestPrefixWrong;
    if (status != kCryptoOk) {
      DiscardSecret(decoded, count);
      return failed(status);
    }
    cipherText += kDigestPrefixBytes;
    count -= kDigestPrefixBytes;
  }
  // The text may be made under a built-in key text: its length only.
  CryptoTrace(kTracePasswordDetail, "Decrypt Buffer: (%u bytes)\n", count);
  std::uint8_t *clear = nullptr;
  std::uint32_t clearCount = 0;
  CryptoStatus status = DecryptSaltedBuffer(&key, true, cipherText, count, &clear, &clearCount);
  // cipherText points into decoded, so decoded is discarded only after decryption, using the
  // original decoded count.
  DiscardSecret(decoded, static_cast<std::size_t>(decodedCount));
  if (status != kCryptoOk) {
    CryptoTrace(kTracePasswordDetail, "Decrypt Data:[FAILED]\n");
    return failed(status);
  }
  // One extra byte holds the terminator, so an empty decryption yields "" rather than null.
  auto *text = static_cast<char *>(std::malloc(static_cast<std::size_t>(clearCount) + 1));
  if (text == nullptr) {
    DiscardSecret(clear, clearCount);
    return failed(kNoMemory);
  }
  if (clearCount > 0) std::memcpy(text, clear, clearCount);
  text[clearCount] = '\0';
  DiscardSecret(clear, clearCount);
  *out = text;
  return kCryptoOk;
}

}  // namespace kq::crypto
