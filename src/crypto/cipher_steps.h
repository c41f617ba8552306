// One run of a block cipher through OpenSSL's cipher interface, with every
// step checked. Shared by the data cipher and the salt layer.
#ifndef KQ_CRYPTO_CIPHER_STEPS_H
#define KQ_CRYPTO_CIPHER_STEPS_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

#include "crypto/crypto_types.h"

namespace kq::crypto {

// Encrypts length bytes into out (room for length plus one block), adding
// PKCS#5 padding; *outLength receives the bytes written. keyLength 0 keeps the
// cipher's own key length. Returns 0, or 9005 when a step fails.
CryptoStatus RunCipherEncrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength);

// Decrypts length bytes into out (room for length bytes); *outLength receives
// at most length bytes. A final block whose padding is wrong contributes no
// bytes and is not an error (a MAC decides); a failing initialisation or
// update is 9005. Returns 0, 300 or 9005.
CryptoStatus RunCipherDecrypt(const EVP_CIPHER *cipher, const std::uint8_t *key,
                              const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                              std::size_t length, std::uint8_t *out, std::size_t *outLength);

}  // namespace kq::crypto

#endif
