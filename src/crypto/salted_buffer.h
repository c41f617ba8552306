// The salted buffer layer beneath the password and text forms. A buffer of n
// data bytes is framed as f random bytes, the data and n (32-bit little
// endian); the frame is salted (DES-CBC under a fresh random 8-byte key R and
// the fixed salt IV, followed by R) and then passed through the data cipher
// under the caller's key. Decryption needs no fill count: the length word
// says where the data ends.
#ifndef KQ_CRYPTO_SALTED_BUFFER_H
#define KQ_CRYPTO_SALTED_BUFFER_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

#include "crypto/crypto_types.h"

struct KQBufStruct;

namespace kq::crypto {

inline constexpr std::uint32_t kSaltKeyBytes = 8;
inline constexpr std::uint32_t kLengthWordBytes = 4;
// The shortest salted buffer: one cipher block and the salt key.
inline constexpr std::uint32_t kMinimumSaltedBytes = 16;

// Byte outputs below receive C-heap buffers that the caller frees; an empty
// result is a null pointer and a count of 0.

// Frames, salts (when salt is true) and encrypts count data bytes with fill
// random bytes in front. Returns 0, 300, 9005, 9007, 9014 or 9015.
CryptoStatus EncryptSaltedBuffer(const CryptoKeyRecord *key, bool salt, const std::uint8_t *data,
                                 std::uint32_t count, std::uint32_t fill, std::uint8_t **out,
                                 std::uint32_t *outCount);

// The inverse: the data bytes of an encrypted buffer. An input count of 0
// gives an empty output. Returns 0, 300, 9004, 9005, 9007, 9014 or 9015.
CryptoStatus DecryptSaltedBuffer(const CryptoKeyRecord *key, bool salt, const std::uint8_t *data,
                                 std::uint32_t count, std::uint8_t **out, std::uint32_t *outCount);

// Salt layer. SaltEncrypt returns 0, 300 or 9005. SaltDecrypt refuses a
// buffer shorter than 16 bytes, or whose length less 8 is not a multiple of 8,
// with 9014 before reading it; else 0, 300 or 9005.
CryptoStatus SaltEncrypt(CryptoContext *context, const std::uint8_t *bytes, std::uint32_t count,
                         std::uint8_t **out, std::uint32_t *outCount);
CryptoStatus SaltDecrypt(CryptoContext *context, const std::uint8_t *bytes, std::uint32_t count,
                         std::uint8_t **out, std::uint32_t *outCount);

// Cipher steps of the salt layer (DES-CBC, key length 8). Return 0, 300 or
// 9005.
CryptoStatus EvpEncrypt(const EVP_CIPHER *cipher, const CryptoKeyRecord *key,
                        const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                        std::size_t count, std::uint8_t *out, std::size_t *outCount);
CryptoStatus EvpDecrypt(const EVP_CIPHER *cipher, const CryptoKeyRecord *key,
                        const std::uint8_t *iv, int keyLength, const std::uint8_t *data,
                        std::size_t count, std::uint8_t *out, std::size_t *outCount);

// The same layer on counted-bytes records (outputs receive C-heap bytes, an
// empty result has length 0 and a null buffer).
CryptoStatus CRYPTLIB_EncryptBuffer(const CryptoKeyRecord *encryptKeyData, bool salt,
                                    const KQBufStruct *clear, std::uint32_t fill,
                                    KQBufStruct *encrypted);
CryptoStatus CRYPTLIB_DecryptBuffer(const CryptoKeyRecord *encryptKeyData, bool salt,
                                    const KQBufStruct *bufferToDecrypt,
                                    KQBufStruct *decryptedBuffer);
// direction true salts, false unsalts.
CryptoStatus CRYPTLIB_SaltBuffer(const KQBufStruct *input, KQBufStruct *output, bool direction);

}  // namespace kq::crypto

#endif
