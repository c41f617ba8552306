// Base64 coding of the encryption library. The exported decoder and line
// encoder are declared in the public header kq/crypto.h.
#ifndef KQ_CRYPTO_BASE64_H
#define KQ_CRYPTO_BASE64_H

#include <cstddef>
#include <cstdint>

#include "kq/crypto.h"

namespace kq::crypto {

// Bytes per line of KQEncodeBase64Lines (76 characters).
inline constexpr std::uint32_t kBase64LineBytes = 57;

// Characters EncodeBase64 writes for n bytes, without suffix or terminator.
constexpr std::size_t Base64EncodedLength(std::size_t n) {
  return 4 * ((n + 2) / 3);
}

// Encodes n bytes into out (room for Base64EncodedLength(n), the suffix and a
// NUL), then the suffix when given, then a NUL. Always returns 0.
std::uint32_t EncodeBase64(const std::uint8_t *bytes, std::uint32_t n, const char *suffix,
                           char *out);

}  // namespace kq::crypto

#endif
