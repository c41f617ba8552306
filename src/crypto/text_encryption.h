// The line-wrapped encrypted text form: a NUL-terminated text framed with its
// length, salted and passed through the data cipher under a key text (DES key
// = characters 0-7, IV = characters 8-15), optionally preceded by the MD5 of
// the encrypted bytes, and written as base64 in lines of 76 characters joined
// by line feeds (none after the last line).
#ifndef KQ_CRYPTO_TEXT_ENCRYPTION_H
#define KQ_CRYPTO_TEXT_ENCRYPTION_H

#include <cstdint>

#include "crypto/crypto_types.h"

namespace kq::crypto {

inline constexpr std::uint32_t kDigestPrefixBytes = 16;

// MD5 of count bytes into out. Returns 0 or 9005.
CryptoStatus ComputeMd5(const std::uint8_t *bytes, std::uint32_t count, std::uint8_t out[16]);

// *out receives a new NUL-terminated text on the C heap that the caller
// frees. A digest flag above 0 writes (and, decrypting, expects) the digest
// prefix. EncryptCharData returns 0, 300, 9005, 9014 (key text under 16
// characters) or 9015; DecryptCharData 0, 300, 9004, 9005, 9014, 9015 or 9016.
CryptoStatus EncryptCharData(std::int32_t digestFlag, const char *clearText, const char *keyText,
                             char **out);
CryptoStatus DecryptCharData(std::int32_t digestFlag, const char *encryptedText,
                             const char *keyText, char **out);

}  // namespace kq::crypto

#endif
