// Types shared by the encryption library's operations and by the provider
// table that may point at them.
#ifndef KQ_CRYPTO_CRYPTO_TYPES_H
#define KQ_CRYPTO_CRYPTO_TYPES_H

#include <cstdint>

#include "platform/message_numbers.h"

namespace kq::crypto {

// Every operation returns a message number, 0 for success.
using CryptoStatus = std::uint32_t;
inline constexpr CryptoStatus kCryptoOk = 0;

// Shorthands for the statuses the operations return (the numbers live in the
// one message-number table).
inline constexpr CryptoStatus kNoMemory = KQ_ERROR_NO_MEMORY;
inline constexpr CryptoStatus kDecryptionRefused = KQ_ERROR_DECRYPTION_REFUSED;
inline constexpr CryptoStatus kCryptoStepFailed = KQ_ERROR_CRYPTO_STEP_FAILED;
inline constexpr CryptoStatus kPublicKeyTypeNotSupported = KQ_ERROR_PUBLIC_KEY_TYPE_NOT_SUPPORTED;
inline constexpr CryptoStatus kDataAlgorithmNotSupported = KQ_ERROR_DATA_ALGORITHM_NOT_SUPPORTED;
inline constexpr CryptoStatus kLengthOutOfBounds = KQ_ERROR_CRYPTO_LENGTH;
inline constexpr CryptoStatus kArgumentMissing = KQ_ERROR_CRYPTO_ARGUMENT_MISSING;
inline constexpr CryptoStatus kDigestPrefixWrong = KQ_ERROR_DIGEST_PREFIX;
inline constexpr CryptoStatus kFipsAfterNonFips = KQ_ERROR_FIPS_AFTER_NON_FIPS;
inline constexpr CryptoStatus kNonFipsAfterFips = KQ_ERROR_NON_FIPS_AFTER_FIPS;
inline constexpr CryptoStatus kFipsUnderOptionalPolicy = KQ_ERROR_FIPS_OPTIONAL_POLICY;

// Data-encryption algorithm and public-key type ids as servers announce them.
inline constexpr std::uint32_t kDataAlgorithmDes = 1;
inline constexpr std::uint32_t kPublicKeyRsa512 = 4;

// The provider's per-session working area. The built-in provider clears it
// and otherwise leaves it alone; an external provider may use the words.
struct CryptoContext {
  std::uint64_t words[7];
};

// The built-in cipher's state made once for a data key (prepared_key.h).
struct PreparedDataKey;

// One data key. The key material (cipher key followed by the IV) is owned by
// whoever holds the record and lives on the C heap; the MAC key is held
// inside the record. The first four members are what a provider library
// reads and fills. `prepared`, when not null, is the built-in cipher's state
// for this key, owned like the key material and released with it
// (ReleaseDataKey); a record without it is prepared anew for every message.
struct CryptoKeyRecord {
  std::uint8_t *keyMaterial;
  std::uint32_t keyLength;
  std::uint8_t macKey[8];
  std::uint32_t algorithm;
  PreparedDataKey *prepared;
};

// One RSA key of the public-key operations. The key bytes are owned by the
// record's holder and live on the C heap. A public key holds the modulus
// big-endian; a private key holds "D-hex\nN-hex" and a NUL (counted).
struct PPKeyRecord {
  std::int32_t keyType;  // -1 once destroyed
  std::uint8_t *keyBytes;
  std::uint32_t keyLength;
};

}  // namespace kq::crypto

#endif
