/*
 * Builds the one-way hash form. A 35-byte block of random salt and tab-padded password is digested
 * with MD5; salt and digest together form 21 bytes, and HashPassword writes their 28-character
 * base64 over the password buffer.
 */
#include "crypto/password_hash.h"

#include <cstring>

#include <openssl/crypto.h>

#include "crypto/base64.h"
#include "crypto/crypto_trace.h"
#include "crypto/openssl_context.h"
#include "crypto/random_bytes.h"

namespace kq::crypto {

CryptoStatus ComputePasswordHash(char *password, std::uint8_t out[kHashBytes]) {
  if (password == nullptr || out == nullptr) return kArgumentMissing;
  std::uint8_t block[kHashSaltBytes + kHashPadBytes];
  std::memset(block + kHashSaltBytes, kHashPadByte, kHashPadBytes);
  if (GenRandomBytes(nullptr, kHashSaltBytes, block) != kCryptoOk) return kCryptoStepFailed;
  // The NUL at index 30 cuts the password so the copy below never exceeds the 30 pad bytes; a
  // shorter password keeps trailing tabs.
  password[kHashPadBytes] = '\0';
  std::memcpy(block + kHashSaltBytes, password, std::strlen(password));
  std::uint8_t digest[16];
  bool ok = ComputeMd5Digest(block, sizeof block, digest);
  if (ok) {
    std::memcpy(out, block, kHashSaltBytes);
    std::memcpy(out + kHashSaltBytes, digest, sizeof digest);
  }
  OPENSSL_cleanse(block, sizeof block);
  return ok ? kCryptoOk : kCryptoStepFailed;
}

CryptoStatus HashPassword(char *password) {
  CryptoTrace(kTraceEntry, "HashPassword\n");
  std::uint8_t hash[kHashBytes];
  CryptoStatus status = ComputePasswordHash(password, hash);
  if (status != kCryptoOk) return status;
  char text[Base64EncodedLength(kHashBytes) + 7] = {};
  EncodeBase64(hash, kHashBytes, nullptr, text);
  // 21 bytes encode to exactly 28 base64 characters. The first 30 bytes are cleansed, then NULs at
  // 28, 29 and 30 end the form.
  OPENSSL_cleanse(password, kHashPadBytes);
  std::memcpy(password, text, kHashFormLength);
  password[kHashFormLength] = '\0';
  password[kHashFormLength + 1] = '\0';
  password[kHashPadBytes] = '\0';
  return kCryptoOk;
}

}  // namespace kq::crypto
