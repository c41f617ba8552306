// The library's private OpenSSL library context. Single DES exists only in
// OpenSSL's "legacy" provider, so the library loads it (with "default") into a
// context of its own instead of changing the host application's default one.
// Everything is set up once, on first use, from any thread.
#ifndef KQ_CRYPTO_OPENSSL_CONTEXT_H
#define KQ_CRYPTO_OPENSSL_CONTEXT_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include <openssl/evp.h>

namespace kq::crypto {

// The private context, or null when its providers could not be loaded.
OSSL_LIB_CTX *LibraryContext();

// Algorithms fetched from the private context; null when unavailable. The
// objects live as long as the process.
const EVP_CIPHER *DesCbcCipher();
const EVP_MD *Md5Digest();
const EVP_MD *Sha1Digest();

// One-shot digests; false when a step fails. out holds 16 (MD5) or 20 (SHA-1)
// bytes.
bool ComputeMd5Digest(const void *data, std::size_t length, std::uint8_t out[16]);
bool ComputeSha1Digest(const void *data, std::size_t length, std::uint8_t out[20]);

// HMAC (RFC 2104) with MD5; false when a step fails.
bool ComputeHmacMd5(const std::uint8_t *key, std::size_t keyLength, const void *data,
                    std::size_t length, std::uint8_t out[16]);

// HMAC-MD5 keyed once: the digest states after the inner and the outer
// padded key block, kept so that each message starts from a plain copy of
// them instead of digesting the key (or setting up a context) again.
// Freeing it wipes both states.
struct HmacMd5State;
struct MacContextDeleter {
  void operator()(HmacMd5State *context) const;
};
using MacContext = std::unique_ptr<HmacMd5State, MacContextDeleter>;

// A keyed context, or empty when memory runs out or the key is null.
MacContext NewHmacMd5Context(const std::uint8_t *key, std::size_t keyLength);
// The MAC of one message under a keyed context; false when data is null with
// a length.
bool RunHmacMd5(const HmacMd5State *context, const void *data, std::size_t length,
                std::uint8_t out[16]);

}  // namespace kq::crypto

#endif
