// The keyed HMAC state is a pair of plain MD5 states, which only the MD5
// interface marked deprecated exposes; it must be allowed before any OpenSSL
// header is read.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/openssl_context.h"

#include <cstring>
#include <new>

#include <openssl/crypto.h>
#include <openssl/md5.h>
#include <openssl/provider.h>

namespace kq::crypto {
namespace {

// One private OpenSSL library context with the default and legacy providers, and the algorithms
// fetched from it. A step that fails leaves its pointer null, and the getters pass that null on.
struct OpenSslObjects {
  OSSL_LIB_CTX *context = nullptr;
  OSSL_PROVIDER *legacy = nullptr;
  OSSL_PROVIDER *defaults = nullptr;
  EVP_CIPHER *desCbc = nullptr;
  EVP_MD *md5 = nullptr;
  EVP_MD *sha1 = nullptr;

  OpenSslObjects() {
    context = OSSL_LIB_CTX_new();
    if (context == nullptr) return;
    defaults = OSSL_PROVIDER_load(context, "default");
    legacy = OSSL_PROVIDER_load(context, "legacy");
    // Without the default provider no digest is fetched, so Digest later returns false.
    if (defaults == nullptr) return;
    md5 = EVP_MD_fetch(context, "MD5", nullptr);
    sha1 = EVP_MD_fetch(context, "SHA1", nullptr);
    // DES-CBC comes from the legacy provider. When legacy fails to load, only the cipher is null
    // and the digests still work.
    if (legacy != nullptr) desCbc = EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
  }

  // Released in the reverse order of creation.
  ~OpenSslObjects() {
    EVP_MD_free(sha1);
    EVP_MD_free(md5);
    EVP_CIPHER_free(desCbc);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (defaults != nullptr) OSSL_PROVIDER_unload(defaults);
    OSSL_LIB_CTX_free(context);
  }
};

// Every getter shares this one instance, built on the first call.
const OpenSslObjects &Objects() {
  // A function-local static is initialised once and without races.
  static const OpenSslObjects objects;
  return objects;
}

bool Digest(const EVP_MD *md, const void *data, std::size_t length, std::uint8_t *out) {
  // md is null when its fetch failed.
  if (md == nullptr || (data == nullptr && length != 0)) return false;
  // Empty input gets a non-null pointer, so an empty message still digests.
  static const unsigned char empty = 0;
  unsigned int written = 0;
  // Also fails when the length written differs from the algorithm's digest size.
  return EVP_Digest(data != nullptr ? data : &empty, length, out, &written, md, nullptr) == 1 &&
         written == static_cast<unsigned int>(EVP_MD_get_size(md));
}

}  // namespace

OSSL_LIB_CTX *LibraryContext() {
  // Null unless the default provider loaded, even when the context itself exists.
  return Objects().defaults != nullptr ? Objects().context : nullptr;
}
const EVP_CIPHER *DesCbcCipher() {
  return Objects().desCbc;
}
const EVP_MD *Md5Digest() {
  return Objects().md5;
}
const EVP_MD *Sha1Digest() {
  return Objects().sha1;
}

bool ComputeMd5Digest(const void *data, std::size_t length, std::uint8_t out[16]) {
  return Digest(Md5Digest(), data, length, out);
}

bool ComputeSha1Digest(const void *data, std::size_t length, std::uint8_t out[20]) {
  return Digest(Sha1Digest(), data, length, out);
}

struct HmacMd5State {
  MD5_CTX inner;  // after the key XOR the inner pad
  MD5_CTX outer;  // after the key XOR the outer pad
};

void MacContextDeleter::operator()(HmacMd5State *context) const {
  if (context == nullptr) return;
  OPENSSL_cleanse(context, sizeof *context);
  delete context;
}

// Precomputes the inner and outer MD5 states after their padded 64-byte key blocks, so each
// message then costs only its own bytes and one 16-byte update.
MacContext NewHmacMd5Context(const std::uint8_t *key, std::size_t keyLength) {
  if (key == nullptr) return nullptr;
  MacContext context(new (std::nothrow) HmacMd5State);
  if (!context) return nullptr;
  constexpr std::uint8_t kInnerPad = 0x36;
  constexpr std::uint8_t kOuterPad = 0x5c;
  // A key longer than the block is replaced by its digest.
  std::uint8_t block[MD5_CBLOCK] = {};
  bool ok = true;
  // A 100-byte key becomes its 16-byte MD5 followed by 48 zeros. A key of 64 bytes or fewer is
  // zero-padded to 64.
  if (keyLength > sizeof block)
    ok = MD5(key, keyLength, block) != nullptr;
  else
    std::memcpy(block, key, keyLength);
  for (std::uint8_t &byte : block) byte ^= kInnerPad;
  ok =
      ok && MD5_Init(&context->inner) == 1 && MD5_Update(&context->inner, block, sizeof block) == 1;
  // One XOR with both pads removes the inner pad and applies the outer one: b ^ 0x36 ^ (0x36 ^
  // 0x5c) = b ^ 0x5c.
  for (std::uint8_t &byte : block) byte ^= kInnerPad ^ kOuterPad;
  ok =
      ok && MD5_Init(&context->outer) == 1 && MD5_Update(&context->outer, block, sizeof block) == 1;
  OPENSSL_cleanse(block, sizeof block);
  if (!ok) return nullptr;
  return context;
}

bool RunHmacMd5(const HmacMd5State *context, const void *data, std::size_t length,
                std::uint8_t out[16]) {
  if (context == nullptr || (data == nullptr && length != 0)) return false;
  // Works on a copy, so the stored states can be reused for the next message.
  MD5_CTX work = context->inner;
  std::uint8_t inner[MD5_DIGEST_LENGTH];
  // The update is skipped for empty input, so null data with length 0 succeeds.
  bool ok = (length == 0 || MD5_Update(&work, data, length) == 1) && MD5_Final(inner, &work) == 1;
  work = context->outer;
  ok = ok && MD5_Update(&work, inner, sizeof inner) == 1 && MD5_Final(out, &work) == 1;
  OPENSSL_cleanse(&work, sizeof work);
  OPENSSL_cleanse(inner, sizeof inner);
  return ok;
}

bool ComputeHmacMd5(const std::uint8_t *key, std::size_t keyLength, const void *data,
                    std::size_t length, std::uint8_t out[16]) {
  // One-shot form: the context is wiped and freed by MacContextDeleter on return.
  MacContext context = NewHmacMd5Context(key, keyLength);
  return context && RunHmacMd5(context.get(), data, length, out);
}

}  // namespace kq::crypto
