// The encryption provider table: the session-facing encryption operations,
// indexed by the ordinal under which an external provider library exports
// them. The table is filled once per process, either from the provider
// library "libkqencrypt81.so" (each entry exported as the C symbol
// "kqencrypt_ordinal_<N>") or with the built-in operations when no such
// library can be loaded. Sessions never see the provider change under them.
//
// Thread rules: binding runs under the process-wide provider lock; the table
// in force is published through one atomic pointer to an immutable table, so
// readers take no lock and never see a half-filled table.
#ifndef KQ_CRYPTO_PROVIDER_BINDING_H
#define KQ_CRYPTO_PROVIDER_BINDING_H

#include <cstdint>

#include "crypto/crypto_types.h"

namespace kq::crypto {

inline constexpr char kProviderLibraryName[] = "libkqencrypt81.so";
inline constexpr char kProviderSymbolPrefix[] = "kqencrypt_ordinal_";
// Paths at or above this length are not tried.
inline constexpr std::size_t kProviderPathLimit = 4096;

// The entries, in ordinal order. The signatures are those of the built-in
// operations; a provider library exports them with C linkage.
extern "C" {
using GenRandomBytesEntry = CryptoStatus (*)(CryptoContext *, std::int32_t, std::uint8_t *);
using ContextEntry = CryptoStatus (*)(CryptoContext *);
using KeyPairEntry = CryptoStatus (*)(CryptoContext *, std::uint32_t, PPKeyRecord *, PPKeyRecord *);
using PublicKeyCipherEntry = CryptoStatus (*)(CryptoContext *, const PPKeyRecord *,
                                              const std::uint8_t *, std::uint32_t, std::uint8_t **,
                                              std::uint32_t *);
using DataKeysEntry = CryptoStatus (*)(CryptoContext *, std::uint32_t, const std::uint8_t *,
                                       const std::uint8_t *, const std::uint8_t *,
                                       CryptoKeyRecord *, CryptoKeyRecord *);
using DataCipherEntry = CryptoStatus (*)(CryptoContext *, const CryptoKeyRecord *,
                                         const std::uint8_t *, std::uint32_t, std::uint8_t **,
                                         std::uint32_t *);
using AlgorithmDefaultsEntry = CryptoStatus (*)(std::uint32_t *, std::uint32_t *);
using SupportedEntry = bool (*)(std::uint32_t);
using ConfigTextEntry = const char *(*)(std::int32_t);
using FipsEntry = CryptoStatus (*)(std::int32_t *);
using ConfigDecisionEntry = std::int32_t (*)(std::int32_t, std::uint32_t, std::int32_t);
using ConfigNumberEntry = std::int32_t (*)(std::int32_t);
using DefaultTypeEntry = std::int32_t (*)();
using LastErrorEntry = std::uint32_t (*)();
using PolicyCheckEntry = CryptoStatus (*)(std::int32_t, std::int32_t, std::int32_t);
using ServerPolicyEntry = CryptoStatus (*)(std::int32_t);
using InitializeSecurityEntry = CryptoStatus (*)(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::int32_t, std::int32_t);
using SetConfigNumberEntry = CryptoStatus (*)(std::int32_t, std::int32_t, std::int32_t);
}

struct EncryptionProviderTable {
  GenRandomBytesEntry genRandomBytes;          // 1, required
  ContextEntry initContext;                    // 2, required
  ContextEntry releaseContext;                 // 3, required
  KeyPairEntry genKeyPair;                     // 4, required
  PublicKeyCipherEntry publicKeyEncrypt;       // 5, required
  PublicKeyCipherEntry publicKeyDecrypt;       // 6, required
  DataKeysEntry genDataKeys;                   // 7, required
  DataCipherEntry encryptData;                 // 8, required
  DataCipherEntry decryptData;                 // 9, required
  AlgorithmDefaultsEntry algorithmDefaults;    // 12, required
  SupportedEntry publicKeyTypeSupported;       // 14, required
  SupportedEntry dataAlgorithmSupported;       // 15, required
  void *unused16, *unused17, *unused18;        // 16-18, optional, never called
  ConfigTextEntry configText;                  // 19, optional
  FipsEntry fipsAdjustment;                    // 21, optional
  ConfigDecisionEntry configDecision;          // 22, optional
  ConfigNumberEntry configNumber;              // 23, optional
  DefaultTypeEntry defaultPublicKeyType;       // 25, optional
  LastErrorEntry lastError;                    // 27, optional
  PolicyCheckEntry policyCheck;                // 28, optional
  ServerPolicyEntry serverPolicyCheck;         // 29, optional
  InitializeSecurityEntry initializeSecurity;  // 30, optional
  SetConfigNumberEntry setConfigNumber;        // 31, optional
  SupportedEntry newDataAlgorithmSupported;    // 32, optional
  void *unused33;                              // 33, optional, never called
};

// Binds the provider library once per process. Returns 0 when it is bound,
// was bound before, or is absent (the built-in operations take its place),
// and 9011 when a library was found that lacks a required entry: it is
// unloaded, the table stays as it was and the next call tries again.
CryptoStatus LoadEncryptionProvider();
// The same with one candidate file instead of the search (the bare name,
// then the library's own folder); a file that cannot be loaded counts as
// absent. Tests bind libraries of their own with it.
CryptoStatus LoadEncryptionProviderFrom(const char *path);
// Puts the built-in operations in force unless a provider is bound already.
void BindBuiltInEncryption();
// True once the provider library's entries are in force.
bool ProviderLibraryLoaded();
// The table in force (the built-in one while nothing is bound).
const EncryptionProviderTable &ProviderTable();
// The built-in operations as a table.
const EncryptionProviderTable &BuiltInProviderTable();

// Calls through the table in force. Entries the provider left empty answer
// as documented: context set-up and release 0, last error -1, the two policy
// calls 0.
CryptoStatus ProviderGenRandomBytes(CryptoContext *context, std::int32_t count, std::uint8_t *out);
CryptoStatus InitProviderContext(CryptoContext *context);
CryptoStatus ReleaseProviderContext(CryptoContext *context);
CryptoStatus ProviderPublicKeyEncrypt(CryptoContext *context, const PPKeyRecord *key,
                                      const std::uint8_t *data, std::uint32_t length,
                                      std::uint8_t **out, std::uint32_t *outLength);
CryptoStatus ProviderGenDataEncryptKeys(CryptoContext *context, std::uint32_t algorithm,
                                        const std::uint8_t *secret, const std::uint8_t *serverValue,
                                        const std::uint8_t *clientValue, CryptoKeyRecord *serverKey,
                                        CryptoKeyRecord *clientKey);
CryptoStatus ProviderEncryptData(CryptoContext *context, const CryptoKeyRecord *key,
                                 const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                                 std::uint32_t *outLength);
CryptoStatus ProviderDecryptData(CryptoContext *context, const CryptoKeyRecord *key,
                                 const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                                 std::uint32_t *outLength);
// While the built-in decryption is in force: deciphers in place
// (DecryptDataInPlace) and returns true with *status its result. Returns
// false, touching nothing, while a provider library's entry is in force: its
// plaintext comes in a buffer of its own (ProviderDecryptData).
bool ProviderDecryptDataInPlace(CryptoContext *context, const CryptoKeyRecord *key,
                                std::uint8_t *data, std::uint32_t length,
                                std::uint32_t *plainLength, CryptoStatus *status);
bool ProviderIsPublicKeyAlgSupported(std::uint32_t type);
bool ProviderIsDataEncryptAlgSupported(std::uint32_t algorithm);
std::int64_t GetProviderLastError();
CryptoStatus ProviderCheckPolicy(std::int32_t policy);
CryptoStatus ProviderInitializeSecurity(std::int32_t ignored, std::int32_t dataAlgorithm,
                                        std::int32_t setting1, std::int32_t publicKeyType,
                                        std::int32_t setting2, std::int32_t policy);

// Tests only: forget the binding (a loaded library stays loaded).
void ResetProviderBindingForTesting();

}  // namespace kq::crypto

#endif
