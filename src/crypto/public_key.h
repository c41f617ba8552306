// RSA operations of the built-in provider: public-key type 4, a 672-bit
// modulus with public exponent 3, OAEP padding with SHA-1 and MGF1-SHA-1.
#ifndef KQ_CRYPTO_PUBLIC_KEY_H
#define KQ_CRYPTO_PUBLIC_KEY_H

#include <cstdint>

#include <openssl/evp.h>

#include "crypto/crypto_types.h"

namespace kq::crypto {

inline constexpr int kRsaModulusBits = 672;
inline constexpr unsigned kRsaPublicExponent = 3;

// True for type 4 only.
bool IsPublicKeyAlgSupported(std::uint32_t type);

// The negotiated public-key type when set and not FIPS, else 4 (which it then
// stores as the negotiated type).
std::int32_t GetDefaultPublicKeyType();

// Fills two records with a new key pair. Returns 0, 300, 9005 or 9006.
CryptoStatus GenPPKeyPair(CryptoContext *context, std::uint32_t type, PPKeyRecord *publicKey,
                          PPKeyRecord *privateKey);

// Zeroes and releases the key bytes of each record given. Returns 0.
CryptoStatus DestroyPPKeyPair(PPKeyRecord *publicKey, PPKeyRecord *privateKey);

// RSA-OAEP under a public key record; *out receives a C-heap buffer of the
// modulus length (the caller frees it). Returns 0, 300, 9005 or 9006.
CryptoStatus PublicKeyEncrypt(CryptoContext *context, const PPKeyRecord *publicKey,
                              const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                              std::uint32_t *outLength);

// The inverse under a private key record. Returns 0, 300, 9005 or 9006.
CryptoStatus PublicKeyDecrypt(CryptoContext *context, const PPKeyRecord *privateKey,
                              const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                              std::uint32_t *outLength);

// A new RSA key with exponent 3 that passes OpenSSL's key check (three
// attempts), or null. The caller frees it with EVP_PKEY_free.
EVP_PKEY *GenerateRsaKey(int bits);

// "D\nN" in upper-case hexadecimal, NUL-terminated, on the C heap (the caller
// frees it), or null.
char *FormatPrivateKey(const EVP_PKEY *key);

// The RSA key of a private-key text (n, d and the fixed exponent 3), or null.
EVP_PKEY *ParsePrivateKey(const char *text, std::size_t length);

}  // namespace kq::crypto

#endif
