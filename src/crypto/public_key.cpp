/*
 * Implements the built-in RSA key-pair, encryption and decryption operations on OpenSSL 3 key
 * objects. A public key record holds only the modulus as big-endian bytes, and a private key
 * record holds the text that FormatPrivateKey writes; the exponent is never stored, so MakeRsaKey
 * rebuilds every key with the fixed exponent. GenPPKeyPair fills both records from GenerateRsaKey.
 * PublicKeyEncrypt and PublicKeyDecrypt first run CheckKeyArguments, then rebuild a key object
 * from the record and hand it to RunOaep, which allocates the output buffer that the caller then
 * owns.
 */
#include "crypto/public_key.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "crypto/crypto_trace.h"
#include "crypto/openssl_context.h"
#include "crypto/security_policy.h"

namespace kq::crypto {
namespace {

// Only a key that fails EVP_PKEY_check is regenerated; a failed set-up or generation step ends
// GenerateRsaKey at once.
constexpr int kKeyGenerationAttempts = 3;

struct PkeyDeleter {
  void operator()(EVP_PKEY *k) const { EVP_PKEY_free(k); }
};
struct PkeyContextDeleter {
  void operator()(EVP_PKEY_CTX *c) const { EVP_PKEY_CTX_free(c); }
};
// BN_clear_free wipes the digits before freeing, which matters for the private exponent d.
struct BignumDeleter {
  void operator()(BIGNUM *b) const { BN_clear_free(b); }
};
struct ParamBuildDeleter {
  void operator()(OSSL_PARAM_BLD *b) const { OSSL_PARAM_BLD_free(b); }
};
struct ParamDeleter {
  void operator()(OSSL_PARAM *p) const { OSSL_PARAM_free(p); }
};
struct OpensslTextDeleter {
  void operator()(char *t) const { OPENSSL_free(t); }
};

using Pkey = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using PkeyContext = std::unique_ptr<EVP_PKEY_CTX, PkeyContextDeleter>;
using Bignum = std::unique_ptr<BIGNUM, BignumDeleter>;

// A key object from n, e and optionally d. Null when it cannot be made.
Pkey MakeRsaKey(const BIGNUM *n, const BIGNUM *d) {
  // Returns null when no library context is available, so every later step can assume one.
  OSSL_LIB_CTX *library = LibraryContext();
  if (library == nullptr) return nullptr;
  Bignum e(BN_new());
  std::unique_ptr<OSSL_PARAM_BLD, ParamBuildDeleter> build(OSSL_PARAM_BLD_new());
  if (!e || !build || BN_set_word(e.get(), kRsaPublicExponent) != 1) return nullptr;
  if (OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, n) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1 ||
      (d != nullptr && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_D, d) != 1))
    return nullptr;
  std::unique_ptr<OSSL_PARAM, ParamDeleter> params(OSSL_PARAM_BLD_to_param(build.get()));
  PkeyContext context(EVP_PKEY_CTX_new_from_name(library, "RSA", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) return nullptr;
  EVP_PKEY *key = nullptr;
  // With d the key object is a full key pair usable for decryption; without it, a public key only
  // good for encryption.
  int selection = d != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  if (EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1) return nullptr;
  return Pkey(key);
}

// Sets OAEP with SHA-1, MGF1-SHA-1 and no label on an initialised context.
bool SetOaep(EVP_PKEY_CTX *context) {
  return EVP_PKEY_CTX_set_rsa_padding(context, RSA_PKCS1_OAEP_PADDING) == 1 &&
         EVP_PKEY_CTX_set_rsa_oaep_md_name(context, "SHA1", nullptr) == 1 &&
         EVP_PKEY_CTX_set_rsa_mgf1_md_name(context, "SHA1", nullptr) == 1;
}

// Setting keyType to -1 makes CheckKeyArguments reject a wiped record with
// kPublicKeyTypeNotSupported instead of using empty bytes.
void ZeroAndFree(PPKeyRecord *record) {
  if (record->keyBytes != nullptr) {
    OPENSSL_cleanse(record->keyBytes, record->keyLength);
    std::free(record->keyBytes);
  }
  record->keyBytes = nullptr;
  record->keyLength = 0;
  record->keyType = -1;
}

// The checks a public-key encryption and decryption open with: the
// arguments, then the key's type.
CryptoStatus CheckKeyArguments(const PPKeyRecord *key, const std::uint8_t *data,
                               std::uint32_t length, std::uint8_t **out,
                               const std::uint32_t *outLength) {
  if (key == nullptr || out == nullptr || outLength == nullptr || (data == nullptr && length > 0))
    return kArgumentMissing;
  // The sign is tested before the cast so that a negative type, such as the -1 left by
  // ZeroAndFree, cannot become a large unsigned value.
  if (key->keyType < 0 || !IsPublicKeyAlgSupported(static_cast<std::uint32_t>(key->keyType)))
    return kPublicKeyTypeNotSupported;
  return kCryptoOk;
}

enum class OaepDirection { kEncrypt, kDecrypt };

// Encrypts or decrypts data with OAEP into a new buffer of the key's size,
// handed to *out (the caller frees it). A failed decryption wipes the buffer
// before freeing it.
CryptoStatus RunOaep(EVP_PKEY *key, OaepDirection direction, const std::uint8_t *data,
                     std::uint32_t length, std::uint8_t **out, std::uint32_t *outLength) {
  // The output buffer is one modulus long: 84 bytes for the 672-bit key. OAEP with SHA-1 adds
  // 2*20+2 = 42 bytes of padding, so an encryption accepts at most 84-42 = 42 bytes of plaintext.
  const int modulusBytes = EVP_PKEY_get_size(key);
  if (modulusBytes <= 0) return kCryptoStepFailed;
  auto *buffer = static_cast<std::uint8_t *>(std::malloc(static_cast<std::size_t>(modulusBytes)));
  if (buffer == nullptr) return kNoMemory;
  PkeyContext context(EVP_PKEY_CTX_new_from_pkey(LibraryContext(), key, nullptr));
  std::size_t written = static_cast<std::size_t>(modulusBytes);
  // Passes a valid pointer even when data is null, which CheckKeyArguments allows only with a
  // length of 0.
  static const unsigned char empty = 0;
  const unsigned char *input = data != nullptr ? data : &empty;
  const bool done =
      direction == OaepDirection::kEncrypt
          ? context && EVP_PKEY_encrypt_init(context.get()) == 1 && SetOaep(context.get()) &&
                EVP_PKEY_encrypt(context.get(), buffer, &written, input, length) == 1
          : context && EVP_PKEY_decrypt_init(context.get()) == 1 && SetOaep(context.get()) &&
                EVP_PKEY_decrypt(context.get(), buffer, &written, input, length) == 1;
  if (!done) {
    // The buffer may hold partly recovered plaintext after a failed decryption, so it is wiped
    // before it is freed.
    if (direction == OaepDirection::kDecrypt)
      OPENSSL_cleanse(buffer, static_cast<std::size_t>(modulusBytes));
    std::free(buffer);
    return kCryptoStepFailed;
  }
  *out = buffer;
  *outLength = static_cast<std::uint32_t>(written);
  return kCryptoOk;
}

// Reads leading hexadecimal digits; the count read goes to *digits.
BIGNUM *ReadHex(const char *text, std::size_t length, std::size_t *digits) {
  // Reads only the leading hex digits and ignores what follows them. For "1A2B" followed by a line
  // feed within the span, n becomes 4.
  std::size_t n = 0;
  while (n < length && std::isxdigit(static_cast<unsigned char>(text[n]))) ++n;
  *digits = n;
  if (n == 0) return nullptr;
  // BN_hex2bn needs a NUL-terminated string, and the span inside the key text is not terminated,
  // so the digits are copied out first.
  std::unique_ptr<char[]> copy(new (std::nothrow) char[n + 1]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), text, n);
  copy[n] = '\0';
  BIGNUM *value = nullptr;
  if (BN_hex2bn(&value, copy.get()) == 0) return nullptr;
  return value;
}

}  // namespace

bool IsPublicKeyAlgSupported(std::uint32_t type) {
  CryptoTrace(kTraceEntry, "IsPublicKeyAlgSupported(%d)\n", static_cast<int>(type));
  // Exactly one type is accepted; every other value reports false.
  bool supported = type == kPublicKeyRsa512;
  CryptoTrace(kTraceEntry, "IsPublicKeyAlgSupported (%d) Return:%s\n", static_cast<int>(type),
              supported ? "True" : "False");
  return supported;
}

std::int32_t GetDefaultPublicKeyType() {
  SecurityRecord negotiated = NegotiatedSecurity();
  // The negotiated type is used only when it is set and FIPS is off. Otherwise the built-in type
  // is both stored back through SetEncryptConfigInt and returned.
  if (negotiated.publicKeyType != 0 && negotiated.fips == 0) return negotiated.publicKeyType;
  SetEncryptConfigInt(16, 0, static_cast<std::int32_t>(kPublicKeyRsa512));
  return static_cast<std::int32_t>(kPublicKeyRsa512);
}

EVP_PKEY *GenerateRsaKey(int bits) {
  OSSL_LIB_CTX *library = LibraryContext();
  if (library == nullptr) return nullptr;
  for (int attempt = 0; attempt < kKeyGenerationAttempts; ++attempt) {
    PkeyContext context(EVP_PKEY_CTX_new_from_name(library, "RSA", nullptr));
    Bignum e(BN_new());
    if (!context || !e || BN_set_word(e.get(), kRsaPublicExponent) != 1 ||
        EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(context.get(), bits) != 1 ||
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context.get(), e.get()) != 1)
      return nullptr;
    EVP_PKEY *raw = nullptr;
    if (EVP_PKEY_generate(context.get(), &raw) != 1) return nullptr;
    Pkey key(raw);
    PkeyContext check(EVP_PKEY_CTX_new_from_pkey(library, key.get(), nullptr));
    // A key that fails the check is freed by Pkey at the end of the iteration before the next
    // attempt.
    if (check && EVP_PKEY_check(check.get()) == 1) return key.release();
  }
  return nullptr;
}

char *FormatPrivateKey(const EVP_PKEY *key) {
  BIGNUM *rawN = nullptr;
  BIGNUM *rawD = nullptr;
  // Each out-parameter stays null if its lookup fails, and the following null checks catch that.
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &rawN);
  EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_D, &rawD);
  Bignum n(rawN), d(rawD);
  if (!n || !d) return nullptr;
  std::unique_ptr<char, OpensslTextDeleter> dText(BN_bn2hex(d.get()));
  std::unique_ptr<char, OpensslTextDeleter> nText(BN_bn2hex(n.get()));
  if (!dText || !nText) return nullptr;
  std::size_t dLength = std::strlen(dText.get());
  std::size_t nLength = std::strlen(nText.get());
  // Room for d, the line feed, n and the NUL. For d "1A2B" and n "3C4D" this is 4+1+4+1 = 10 bytes
  // holding "1A2B\n3C4D".
  auto *text = static_cast<char *>(std::malloc(dLength + 1 + nLength + 1));
  if (text != nullptr) {
    std::memcpy(text, dText.get(), dLength);
    text[dLength] = '\n';
    std::memcpy(text + dLength + 1, nText.get(), nLength + 1);
  }
  // Only the copy of d is wiped; n is public.
  OPENSSL_cleanse(dText.get(), dLength);
  return text;
}

EVP_PKEY *ParsePrivateKey(const char *text, std::size_t length) {
  if (text == nullptr || length == 0) return nullptr;
  // The line feed separates d from n. Text without one is rejected.
  const void *lineFeed = std::memchr(text, '\n', length);
  if (lineFeed == nullptr) return nullptr;
  std::size_t dSpan = static_cast<const char *>(lineFeed) - text;
  std::size_t digits = 0;
  Bignum d(ReadHex(text, dSpan, &digits));
  // The length passed on still counts the record's trailing NUL, which ReadHex stops at because it
  // is not a hex digit.
  Bignum n(ReadHex(text + dSpan + 1, length - dSpan - 1, &digits));
  if (!d || !n) return nullptr;
  // The key object keeps its own copies of n and d, so the Bignums may be freed when this function
  // returns.
  return MakeRsaKey(n.get(), d.get()).release();
}

CryptoStatus GenPPKeyPair(CryptoContext *, std::uint32_t type, PPKeyRecord *publicKey,
                          PPKeyRecord *privateKey) {
  CryptoTrace(kTraceEntry, "GenPPKeyPair\n");
  auto fail = [type](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "GenPPKeyPair(%d) failed ReturnCode:%d\n", static_cast<int>(type),
                static_cast<int>(status));
    return status;
  };
  if (!IsPublicKeyAlgSupported(type)) return fail(kPublicKeyTypeNotSupported);
  if (publicKey == nullptr || privateKey == nullptr) return fail(kArgumentMissing);
  // With a 672-bit modulus, BN_num_bytes below gives 84.
  Pkey key(GenerateRsaKey(kRsaModulusBits));
  if (!key) return fail(kCryptoStepFailed);
  BIGNUM *rawN = nullptr;
  if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_RSA_N, &rawN) != 1)
    return fail(kCryptoStepFailed);
  Bignum n(rawN);
  int modulusBytes = BN_num_bytes(n.get());
  auto *modulus = static_cast<std::uint8_t *>(std::malloc(static_cast<std::size_t>(modulusBytes)));
  if (modulus == nullptr) return fail(kNoMemory);
  // BN_bn2bin writes big-endian bytes, the order that BN_bin2bn in PublicKeyEncrypt reads back.
  BN_bn2bin(n.get(), modulus);

  // Any bytes the records already hold are wiped and freed before they are replaced, so reusing a
  // record does not leak an older key.
  if (publicKey->keyBytes != nullptr) {
    ZeroAndFree(publicKey);
    CryptoTrace(kTraceKeyPair | kTraceEntry, "GenPPKeyPair() Public key zeroed\n");
  }
  if (privateKey->keyBytes != nullptr) ZeroAndFree(privateKey);
  publicKey->keyBytes = modulus;
  publicKey->keyLength = static_cast<std::uint32_t>(modulusBytes);

  char *text = FormatPrivateKey(key.get());
  if (text == nullptr) {
    // Frees the modulus that was just stored and resets both records, leaving no half-filled pair
    // behind.
    DestroyPPKeyPair(publicKey, privateKey);
    return fail(kNoMemory);
  }
  privateKey->keyType = static_cast<std::int32_t>(type);
  privateKey->keyBytes = reinterpret_cast<std::uint8_t *>(text);
  // The length counts the NUL, so ParsePrivateKey later receives the whole string.
  privateKey->keyLength = static_cast<std::uint32_t>(std::strlen(text) + 1);
  // The public type is set last, so a record only reports a valid type once both halves are
  // complete.
  publicKey->keyType = static_cast<std::int32_t>(type);
  CryptoTrace(kTraceKeyPair | kTraceEntry, "GenPPKeyPair(%d) succeeded ReturnCode:%d\n",
              static_cast<int>(type), 0);
  return kCryptoOk;
}

CryptoStatus DestroyPPKeyPair(PPKeyRecord *publicKey, PPKeyRecord *privateKey) {
  CryptoTrace(kTraceEntry, "DestroyPPKeyPair()\n");
  if (publicKey != nullptr) {
    // Whether bytes were present is read before ZeroAndFree clears the pointer; the trace line is
    // written only for a record that actually held a key.
    bool had = publicKey->keyBytes != nullptr;
    ZeroAndFree(publicKey);
    if (had) CryptoTrace(kTraceKeyPair | kTraceEntry, "DestroyPPKeyPair() Public key zeroed\n");
  }
  if (privateKey != nullptr) {
    bool had = privateKey->keyBytes != nullptr;
    ZeroAndFree(privateKey);
    if (had) CryptoTrace(kTraceKeyPair | kTraceEntry, "DestroyPPKeyPair() Private key zeroed\n");
  }
  return kCryptoOk;
}

CryptoStatus PublicKeyEncrypt(CryptoContext *, const PPKeyRecord *publicKey,
                              const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                              std::uint32_t *outLength) {
  CryptoTrace(kTraceEntry, "PublicKeyEncrypt\n");
  auto fail = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "PublicKeyEncrypt() failed ReturnCode:%d\n",
                static_cast<int>(status));
    return status;
  };
  if (const CryptoStatus checked = CheckKeyArguments(publicKey, data, length, out, outLength);
      checked != kCryptoOk)
    return fail(checked);
  // A record that passes the type check but carries no modulus is reported as a failed step, not
  // as a missing argument.
  if (publicKey->keyBytes == nullptr || publicKey->keyLength == 0) return fail(kCryptoStepFailed);
  // The modulus bytes are read as big-endian, the order GenPPKeyPair wrote them in.
  Bignum n(BN_bin2bn(publicKey->keyBytes, static_cast<int>(publicKey->keyLength), nullptr));
  if (!n) return fail(kNoMemory);
  Pkey key = MakeRsaKey(n.get(), nullptr);
  if (!key) return fail(kCryptoStepFailed);
  if (const CryptoStatus ran =
          RunOaep(key.get(), OaepDirection::kEncrypt, data, length, out, outLength);
      ran != kCryptoOk)
    return fail(ran);
  CryptoTrace(kTraceEntry, "PublicKeyEncrypt() succeeded ReturnCode:%d\n", 0);
  return kCryptoOk;
}

CryptoStatus PublicKeyDecrypt(CryptoContext *, const PPKeyRecord *privateKey,
                              const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                              std::uint32_t *outLength) {
  CryptoTrace(kTraceEntry, "PublicKeyDecrypt\n");
  auto fail = [](CryptoStatus status) {
    CryptoTrace(kTraceFailure, "PublicKeyDecrypt(): failed ReturnCode:%d\n",
                static_cast<int>(status));
    return status;
  };
  if (const CryptoStatus checked = CheckKeyArguments(privateKey, data, length, out, outLength);
      checked != kCryptoOk)
    return fail(checked);
  // ParsePrivateKey returns null on null or empty key bytes, so no separate check of the record's
  // bytes is needed here.
  Pkey key(
      ParsePrivateKey(reinterpret_cast<const char *>(privateKey->keyBytes), privateKey->keyLength));
  if (!key) return fail(kCryptoStepFailed);
  if (const CryptoStatus ran =
          RunOaep(key.get(), OaepDirection::kDecrypt, data, length, out, outLength);
      ran != kCryptoOk)
    return fail(ran);
  CryptoTrace(kTraceEntry, "PublicKeyDecrypt(): succeeded ReturnCode:%d\n", 0);
  return kCryptoOk;
}

}  // namespace kq::crypto
