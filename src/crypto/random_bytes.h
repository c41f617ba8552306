// Random bytes of the built-in provider: OpenSSL's generator in the library's
// private context, with the library's own entropy bytes added to its pool
// before the first use.
#ifndef KQ_CRYPTO_RANDOM_BYTES_H
#define KQ_CRYPTO_RANDOM_BYTES_H

#include <cstdint>

#include "crypto/crypto_types.h"

namespace kq::crypto {

// Writes count random bytes into out. Returns 0, or 9005 when the generator
// fails; the caller must not use out after a failure.
CryptoStatus GenRandomBytes(CryptoContext *context, std::int32_t count, std::uint8_t *out);

// Writes count entropy bytes into out (process id, time, addresses mixed by
// SHA-1); returns 0. The context is not used.
CryptoStatus GatherEntropy(CryptoContext *context, std::uint8_t *out, std::int32_t count);

// Adds 40 bytes of GatherEntropy to the generator's pool, once per process;
// returns 1.
int SeedRandomPool();

}  // namespace kq::crypto

#endif
