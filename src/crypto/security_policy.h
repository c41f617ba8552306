// The built-in provider's view of a server's security settings: the data
// algorithm, the public-key type and the policy a server announces, whether
// they call for FIPS mode, which of them the built-in provider serves, and
// their names and numbers for display. The records are process-wide; each
// member is an atomic, so concurrent readers see whole values of whichever
// call wrote last.
#ifndef KQ_CRYPTO_SECURITY_POLICY_H
#define KQ_CRYPTO_SECURITY_POLICY_H

#include <cstdint>

#include "crypto/crypto_types.h"

namespace kq::crypto {

inline constexpr std::int32_t kPolicyNotSet = -1;
inline constexpr std::int32_t kPolicyOptional = 0;
inline constexpr std::int32_t kPolicyRequired = 1;
inline constexpr std::int32_t kPolicyDisabled = 2;

// A snapshot of one security record.
struct SecurityRecord {
  std::int32_t fips;
  std::int32_t dataAlgorithm;
  std::int32_t setting1;
  std::int32_t publicKeyType;
  std::int32_t setting2;
  std::int32_t policy;
  std::int32_t initialised;
};

SecurityRecord ConfiguredSecurity();
SecurityRecord NegotiatedSecurity();

// Names for display; ids outside the tables read "Unknown".
const char *DataAlgorithmName(std::int64_t id);
const char *PublicKeyTypeName(std::int64_t id);
const char *PolicyName(std::int64_t id);

CryptoStatus InitializeSecurity(std::int32_t ignored, std::int32_t dataAlgorithm,
                                std::int32_t setting1, std::int32_t publicKeyType,
                                std::int32_t setting2, std::int32_t policy);
CryptoStatus CheckEncryptionPolicy(std::int32_t policy, std::int32_t dataAlgorithm,
                                   std::int32_t publicKeyType);
CryptoStatus GetEncryptAlgDefaults(std::uint32_t *publicKeyType, std::uint32_t *dataAlgorithm);
bool IsDataEncryptAlgSupported(std::uint32_t dataAlgorithm);
bool IsNewDataEncryptAlgSupported(std::uint32_t dataAlgorithm);
std::uint32_t GetLastCryptoError();
CryptoStatus InitCryptoContext(CryptoContext *context);
CryptoStatus ReleaseCryptoContext(CryptoContext *context);
const char *GetEncryptConfig(std::int32_t option);
std::int32_t GetEncryptConfigInt(std::int32_t option);
CryptoStatus SetEncryptConfigInt(std::int32_t option, std::int32_t ignored, std::int32_t value);
std::int32_t GetEncryptConfigValue(std::int32_t kind, std::uint32_t flags,
                                   std::int32_t dataAlgorithm);
CryptoStatus determineEncryptionValue(std::int32_t *dataAlgorithm);
CryptoStatus SetFipsConfig(std::int32_t *dataAlgorithm);

// Tests only: back to the state at process start.
void ResetSecurityForTesting();

}  // namespace kq::crypto

#endif
