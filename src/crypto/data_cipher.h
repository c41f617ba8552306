// The symmetric layer of the built-in provider: two data keys derived from the
// secret material of a key exchange, and DES-CBC encryption of byte strings
// with an HMAC-MD5 integrity check. The derivation and the ciphertext layout
// are shared with the server byte for byte:
//
//   DES-CBC(plaintext, PKCS#5)  ||  DES-CBC(HMAC-MD5(macKey, plaintext))
//   8*(floor(m/8)+1) bytes          24 bytes
//
// Both runs start from the key record's IV; nothing chains between messages.
#ifndef KQ_CRYPTO_DATA_CIPHER_H
#define KQ_CRYPTO_DATA_CIPHER_H

#include <cstddef>
#include <cstdint>

#include <openssl/evp.h>

#include "crypto/cipher_steps.h"
#include "crypto/crypto_types.h"

namespace kq::crypto {

inline constexpr std::uint32_t kSecretBytes = 40;
inline constexpr std::uint32_t kExchangeValueBytes = 20;
inline constexpr std::uint32_t kMacBytes = 16;
inline constexpr std::uint32_t kMacPartBytes = 24;  // the MAC encrypted with a whole pad block
inline constexpr std::uint32_t kDesKeyBytes = 8;    // the IV follows the key
inline constexpr std::uint32_t kDesKeyMaterialBytes = 16;  // DES key, then IV
inline constexpr std::uint32_t kCipherOverheadBytes = 80;  // room the encryption adds at most

// Fills two key records from a 40-byte secret and the two 20-byte exchange
// values, each with prepared cipher state (prepared_key.h). The records' key
// material must be empty on entry; the caller owns what is filled in and
// releases each record with ReleaseDataKey. Returns 0, 300, 9005 or 9007.
CryptoStatus GenDataEncryptKeys(CryptoContext *context, std::uint32_t algorithm,
                                const std::uint8_t *secret, const std::uint8_t *serverValue,
                                const std::uint8_t *clientValue, CryptoKeyRecord *serverKey,
                                CryptoKeyRecord *clientKey);

// Encrypts length bytes; *out receives a C-heap buffer the caller frees.
// The key's prepared state is used (and keyed on first use) when the record
// has one. Returns 0, 300, 9005, 9007 or 9014 (key material shorter than 16
// bytes).
CryptoStatus EncryptData(CryptoContext *context, const CryptoKeyRecord *key,
                         const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                         std::uint32_t *outLength);

// Decrypts and verifies; *out receives a C-heap buffer the caller frees. The
// key's prepared state is used as in EncryptData.
// Returns 0, 300, 9004, 9005, 9007 or 9014; on failure *out is null and
// *outLength 0.
CryptoStatus DecryptData(CryptoContext *context, const CryptoKeyRecord *key,
                         const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                         std::uint32_t *outLength);

// DecryptData into the ciphertext's own bytes: on success the plaintext
// fills the first *plainLength bytes of data, which the caller wipes before
// it releases them. On failure *plainLength is 0 and whatever had been
// deciphered is wiped. The same statuses and trace lines as DecryptData.
CryptoStatus DecryptDataInPlace(CryptoContext *context, const CryptoKeyRecord *key,
                                std::uint8_t *data, std::uint32_t length,
                                std::uint32_t *plainLength);

// One cipher run from iv on a keyed cipher (prepared_key.h), with its trace
// lines. Encryption: out has room for length plus one block. Decryption: out
// has room for length bytes. Returns 0 or 9005.
CryptoStatus DynEvpEncrypt(CbcCipher &cipher, const std::uint8_t *iv, const std::uint8_t *data,
                           std::size_t length, std::uint8_t *out, std::size_t *outLength);
CryptoStatus DynEvpDecrypt(CbcCipher &cipher, const std::uint8_t *iv, const std::uint8_t *data,
                           std::size_t length, std::uint8_t *out, std::size_t *outLength);

// While one lives on a thread, the data cipher writes no ciphertext or MAC
// bytes to the trace (lengths only). The password and text forms use it: what
// they encrypt is made under built-in keys and could be replayed.
class QuietCiphertextTrace {
 public:
  QuietCiphertextTrace();
  ~QuietCiphertextTrace();
  QuietCiphertextTrace(const QuietCiphertextTrace &) = delete;
  QuietCiphertextTrace &operator=(const QuietCiphertextTrace &) = delete;

 private:
  bool previous_;
};

}  // namespace kq::crypto

#endif
