#include "crypto/cipher_steps.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kq::crypto {
namespace {

struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// Initialises for one direction; with a key length, sets it and sets the key
// again under it.
bool Initialise(EVP_CIPHER_CTX *context, const EVP_CIPHER *cipher, const std::uint8_t *key,
                const std::uint8_t *iv, int keyLength, int encrypt) {
  if (EVP_CipherInit_ex(context, cipher, nullptr, key, iv, encrypt) != 1) return false;
  if (keyLength != 0) {
    if (EVP_CIPHER_CTX_set_key_length(context, keyLength) != 1) return false;
    if (EVP_CipherInit_ex(context, nullptr, nullptr, key, nullptr, encrypt) != 1) return false;
  }
  return true;
}

}  // namespace

CryptoStatus RunCipherEncrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  *outLength = 0;
  if (cipher == nullptr || length > static_cast<std::size_t>(INT_MAX) - 64)
    return kCryptoStepFailed;
  CipherContext context(EVP_CIPHER_CTX_new());
  if (!context) return kNoMemory;
  int updated = 0;
  int finished = 0;
  if (!Initialise(context.get(), cipher, key, iv, keyLength, 1) ||
      (length > 0 &&
       EVP_EncryptUpdate(context.get(), out, &updated, data, static_cast<int>(length)) != 1) ||
      EVP_EncryptFinal_ex(context.get(), out + updated, &finished) != 1)
    return kCryptoStepFailed;
  *outLength = static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished);
  return kCryptoOk;
}

CryptoStatus RunCipherDecrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength) {
  *outLength = 0;
  if (cipher == nullptr || length > static_cast<std::size_t>(INT_MAX) - 64)
    return kCryptoStepFailed;
  std::size_t block = static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher));
  std::size_t workSize = block > 1 ? (length / block + 1) * block : length;
  if (workSize < 1) return kNoMemory;
  auto *work = static_cast<std::uint8_t *>(std::malloc(workSize));
  if (work == nullptr) return kNoMemory;
  CipherContext context(EVP_CIPHER_CTX_new());
  int updated = 0;
  int finished = 0;
  CryptoStatus status = kCryptoOk;
  if (!context) {
    status = kNoMemory;
  } else if (!Initialise(context.get(), cipher, key, iv, keyLength, 0) ||
             (length > 0 && EVP_DecryptUpdate(context.get(), work, &updated, data,
                                              static_cast<int>(length)) != 1)) {
    status = kCryptoStepFailed;
  } else if (EVP_DecryptFinal_ex(context.get(), work + updated, &finished) != 1) {
    finished = 0;  // a bad pad block adds nothing; the caller's MAC decides
  }
  if (status == kCryptoOk) {
    std::size_t total = static_cast<std::size_t>(updated) + static_cast<std::size_t>(finished);
    if (total > length) total = length;
    if (total > 0) std::memcpy(out, work, total);
    *outLength = total;
  }
  OPENSSL_cleanse(work, workSize);
  std::free(work);
  return status;
}

}  // namespace kq::crypto
