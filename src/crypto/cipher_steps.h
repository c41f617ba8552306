// Runs of a block cipher in CBC mode with PKCS#5 padding, through OpenSSL's
// cipher interface with every step checked. A CbcCipher is keyed once (the
// key schedule is made then) and runs any number of messages, each from an
// IV of its own. Shared by the data cipher and the salt layer.
#ifndef KQ_CRYPTO_CIPHER_STEPS_H
#define KQ_CRYPTO_CIPHER_STEPS_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <openssl/evp.h>

#include "crypto/crypto_types.h"

namespace kq::crypto {

// Freeing a context wipes the key schedule it holds.
struct CipherContextDeleter {
  void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

// One direction of a CBC cipher under one key.
//
// Setting a new IV on an OpenSSL context costs about as much as the cipher
// work of a short message, so the context is never set up again: it runs
// without padding and simply goes on chaining from the last ciphertext block
// of the previous message. A message that must start from `iv` folds
// iv XOR that block into its first block (before encryption, or after
// decryption), which gives exactly the blocks of a fresh start from `iv`;
// the padding is added and removed here.
//
// Thread rule: one message at a time. A step that fails drops the context
// (keyed() is then false) so that nothing of a half-run message is reused.
class CbcCipher {
 public:
  CbcCipher() = default;
  ~CbcCipher();
  CbcCipher(const CbcCipher &) = delete;
  CbcCipher &operator=(const CbcCipher &) = delete;

  // Keys the context for encryption (encrypt true) or decryption. keyLength
  // 0 keeps the cipher's own key length; `iv` starts the chain. Returns 0,
  // 300 or 9005 (also for a cipher that is not a block cipher of at most 16
  // bytes).
  CryptoStatus Key(const EVP_CIPHER *cipher, const std::uint8_t *key, const std::uint8_t *iv,
                   int keyLength, bool encrypt);
  bool keyed() const { return context_ != nullptr; }

  // Encrypts length bytes from iv, padded: out (room for length plus one
  // block) receives floor(length / block + 1) blocks, *outLength their
  // size. Returns 0 or 9005.
  CryptoStatus Encrypt(const std::uint8_t *iv, const std::uint8_t *data, std::size_t length,
                       std::uint8_t *out, std::size_t *outLength);
  // Decrypts the whole blocks of length bytes from iv into out (room for
  // length bytes) and removes the padding; *outLength receives the bytes
  // left. A length that is not a multiple of the block, or a last block
  // whose padding is wrong, leaves the padding (or that block) out of the
  // result without an error: a MAC decides. Returns 0 or 9005.
  CryptoStatus Decrypt(const std::uint8_t *iv, const std::uint8_t *data, std::size_t length,
                       std::uint8_t *out, std::size_t *outLength);
  // Decrypts length bytes, a multiple of the block, from iv into out and
  // leaves them padded as they are: for a part whose length is known, such
  // as a MAC, where the pad block after it need not be deciphered. Returns
  // 0 or 9005.
  CryptoStatus DecryptBlocks(const std::uint8_t *iv, const std::uint8_t *data, std::size_t length,
                             std::uint8_t *out);

 private:
  // Folds iv XOR the chain block into one block.
  void Fold(std::uint8_t *block, const std::uint8_t *iv) const;
  // One update over whole blocks; drops the context when it fails.
  bool Run(std::uint8_t *out, const std::uint8_t *in, std::size_t length);

  CipherContext context_;
  std::size_t block_ = 0;
  std::uint8_t chain_[EVP_MAX_BLOCK_LENGTH] = {};
};

// One message under a key of its own, through a cipher keyed for it.
// Encryption: out has room for length plus one block; decryption: out has
// room for length bytes. Returns 0, 300 or 9005.
CryptoStatus RunCipherEncrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength);
CryptoStatus RunCipherDecrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength);

}  // namespace kq::crypto

#endif
