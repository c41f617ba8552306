#include "crypto/openssl_context.h"

#include <mutex>

#include <openssl/core_names.h>
#include <openssl/provider.h>

namespace kq::crypto {
namespace {

struct OpenSslObjects {
  OSSL_LIB_CTX *context = nullptr;
  OSSL_PROVIDER *legacy = nullptr;
  OSSL_PROVIDER *defaults = nullptr;
  EVP_CIPHER *desCbc = nullptr;
  EVP_MD *md5 = nullptr;
  EVP_MD *sha1 = nullptr;
  EVP_MAC *hmac = nullptr;

  OpenSslObjects() {
    context = OSSL_LIB_CTX_new();
    if (context == nullptr) return;
    defaults = OSSL_PROVIDER_load(context, "default");
    legacy = OSSL_PROVIDER_load(context, "legacy");
    if (defaults == nullptr) return;
    md5 = EVP_MD_fetch(context, "MD5", nullptr);
    sha1 = EVP_MD_fetch(context, "SHA1", nullptr);
    hmac = EVP_MAC_fetch(context, "HMAC", nullptr);
    if (legacy != nullptr) desCbc = EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
  }

  ~OpenSslObjects() {
    EVP_MAC_free(hmac);
    EVP_MD_free(sha1);
    EVP_MD_free(md5);
    EVP_CIPHER_free(desCbc);
    if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
    if (defaults != nullptr) OSSL_PROVIDER_unload(defaults);
    OSSL_LIB_CTX_free(context);
  }
};

const OpenSslObjects &Objects() {
  // A function-local static is initialised once and without races.
  static const OpenSslObjects objects;
  return objects;
}

bool Digest(const EVP_MD *md, const void *data, std::size_t length, std::uint8_t *out) {
  if (md == nullptr || (data == nullptr && length != 0)) return false;
  static const unsigned char empty = 0;
  unsigned int written = 0;
  return EVP_Digest(data != nullptr ? data : &empty, length, out, &written, md, nullptr) == 1 &&
         written == static_cast<unsigned int>(EVP_MD_get_size(md));
}

}  // namespace

OSSL_LIB_CTX *LibraryContext() {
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

MacContext NewHmacMd5Context(const std::uint8_t *key, std::size_t keyLength) {
  EVP_MAC *mac = Objects().hmac;
  if (mac == nullptr || key == nullptr) return nullptr;
  MacContext context(EVP_MAC_CTX_new(mac));
  if (!context) return nullptr;
  char digestName[] = "MD5";
  OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
                         OSSL_PARAM_construct_end()};
  if (EVP_MAC_init(context.get(), key, keyLength, params) != 1) return nullptr;
  return context;
}

bool RunHmacMd5(EVP_MAC_CTX *context, const void *data, std::size_t length, std::uint8_t out[16]) {
  if (data == nullptr && length != 0) return false;
  std::size_t written = 0;
  // Without a key the context starts again from the key it holds.
  return EVP_MAC_init(context, nullptr, 0, nullptr) == 1 &&
         (length == 0 ||
          EVP_MAC_update(context, static_cast<const unsigned char *>(data), length) == 1) &&
         EVP_MAC_final(context, out, &written, 16) == 1 && written == 16;
}

bool ComputeHmacMd5(const std::uint8_t *key, std::size_t keyLength, const void *data,
                    std::size_t length, std::uint8_t out[16]) {
  MacContext context = NewHmacMd5Context(key, keyLength);
  return context && RunHmacMd5(context.get(), data, length, out);
}

}  // namespace kq::crypto
