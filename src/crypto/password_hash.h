// The 28-character hash form of a password: base64 of a 5-byte random salt
// and the MD5 digest of the salt and the password padded with tabs (0x09) to
// 30 bytes. One-way; servers verify it by recomputing the digest.
#ifndef KQ_CRYPTO_PASSWORD_HASH_H
#define KQ_CRYPTO_PASSWORD_HASH_H

#include <cstdint>

#include "crypto/crypto_types.h"

namespace kq::crypto {

inline constexpr int kHashSaltBytes = 5;
inline constexpr int kHashPadBytes = 30;
inline constexpr std::uint8_t kHashPadByte = 0x09;
inline constexpr int kHashBytes = kHashSaltBytes + 16;
inline constexpr int kHashFormLength = 28;

// Cuts the password (a buffer of at least 31 bytes) at 30 bytes in place and
// writes the salt and the digest into out. Returns 0 or 9005.
CryptoStatus ComputePasswordHash(char *password, std::uint8_t out[kHashBytes]);

// Replaces the password (a buffer of at least 31 bytes) with its hash form.
// Returns 0, 300, 9005, or 9015 without a buffer.
CryptoStatus HashPassword(char *password);

}  // namespace kq::crypto

#endif
