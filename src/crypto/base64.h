// Base64 coding of the encryption library. The decoder and the line encoder
// are exported (kq/crypto.h) as KQDecodeBase64 and KQEncodeBase64Lines.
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

// Decodes base64 text (characters outside the alphabet are skipped) into a
// heap block of *count bytes (NUL-terminated beyond them). Returns 0,
// kArgumentMissing or kNoMemory; *bytes is null unless 0 is returned.
uint32_t DecodeBase64(const char *text, unsigned char **bytes, int32_t *count);

// Encodes count bytes as base64 lines of 76 characters, each ending with a
// line feed, into a heap text. Returns 0, kArgumentMissing or kNoMemory.
uint32_t EncodeBase64Lines(const unsigned char *bytes, uint32_t count, char **text);

}  // namespace kq::crypto

#endif
