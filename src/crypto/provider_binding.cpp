/*
 * Chooses which encryption operations the library calls: those of an external provider library,
 * whose numbered entries are looked up into a table, or the built-in table. The first load runs
 * under the process-wide provider lock and opens the library by name, then from the library's own
 * directory. A library exporting every required entry is published; if no library is found, the
 * built-in table is installed for good; a library lacking a required entry is closed and nothing
 * is installed. The Provider wrappers read the table in force with acquire loads and call through
 * it, with defaults for null optional entries.
 */
#include "crypto/provider_binding.h"

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crypto/crypto_trace.h"
#include "crypto/data_cipher.h"
#include "crypto/public_key.h"
#include "crypto/random_bytes.h"
#include "crypto/security_policy.h"
#include "platform/dynamic_library.h"
#include "platform/locks.h"
#include "platform/process_locks.h"

namespace kq::crypto {
namespace {

// The built-in answer of the server-policy check: every policy is accepted.
CryptoStatus AcceptServerPolicy(std::int32_t) {
  // The policy value is ignored.
  return kCryptoOk;
}

// The built-in table fills every member that is used; only the unused slots stay null.
const EncryptionProviderTable kBuiltIn = {
    .genRandomBytes = GenRandomBytes,
    .initContext = InitCryptoContext,
    .releaseContext = ReleaseCryptoContext,
    .genKeyPair = GenPPKeyPair,
    .publicKeyEncrypt = PublicKeyEncrypt,
    .publicKeyDecrypt = PublicKeyDecrypt,
    .genDataKeys = GenDataEncryptKeys,
    .encryptData = EncryptData,
    .decryptData = DecryptData,
    .algorithmDefaults = GetEncryptAlgDefaults,
    .publicKeyTypeSupported = IsPublicKeyAlgSupported,
    .dataAlgorithmSupported = IsDataEncryptAlgSupported,
    .unused16 = nullptr,
    .unused17 = nullptr,
    .unused18 = nullptr,
    .configText = GetEncryptConfig,
    .fipsAdjustment = SetFipsConfig,
    .configDecision = GetEncryptConfigValue,
    .configNumber = GetEncryptConfigInt,
    .defaultPublicKeyType = GetDefaultPublicKeyType,
    .lastError = GetLastCryptoError,
    .policyCheck = CheckEncryptionPolicy,
    .serverPolicyCheck = AcceptServerPolicy,
    .initializeSecurity = InitializeSecurity,
    .setConfigNumber = SetEncryptConfigInt,
    .newDataAlgorithmSupported = IsNewDataEncryptAlgSupported,
    .unused33 = nullptr,
};

// The table in force: null until the first binding (readers then use the
// built-in table, which is what the first binding installs when no library
// is found). Written only under the provider lock, once per process.
std::atomic<const EncryptionProviderTable *> tableInForce{nullptr};
// Set only when a library is bound, so it tells a bound library apart from the built-in table,
// since both leave tableInForce non-null.
std::atomic<bool> libraryLoaded{false};
// The library's entries, filled once, before they are published.
EncryptionProviderTable libraryTable;

// One entry of the library: where it goes in the table and whether the
// library must export it.
struct Binding {
  int ordinal;
  bool required;
  // With the member's position stored, StoreEntry can write any entry through one path.
  std::size_t offset;  // byte offset in the table
};

#define KQ_ENTRY(ordinal, required, member)                      \
  Binding {                                                      \
    ordinal, required, offsetof(EncryptionProviderTable, member) \
  }

// Required entries first, in the order they are looked up; then the
// optional ones.
const Binding kBindings[] = {
    KQ_ENTRY(2, true, initContext),
    KQ_ENTRY(3, true, releaseContext),
    KQ_ENTRY(4, true, genKeyPair),
    KQ_ENTRY(1, true, genRandomBytes),
    KQ_ENTRY(5, true, publicKeyEncrypt),
    KQ_ENTRY(6, true, publicKeyDecrypt),
    KQ_ENTRY(7, true, genDataKeys),
    KQ_ENTRY(8, true, encryptData),
    KQ_ENTRY(9, true, decryptData),
    KQ_ENTRY(12, true, algorithmDefaults),
    KQ_ENTRY(14, true, publicKeyTypeSupported),
    KQ_ENTRY(15, true, dataAlgorithmSupported),
    KQ_ENTRY(16, false, unused16),
    KQ_ENTRY(33, false, unused33),
    KQ_ENTRY(27, false, lastError),
    KQ_ENTRY(18, false, unused18),
    KQ_ENTRY(17, false, unused17),
    KQ_ENTRY(19, false, configText),
    KQ_ENTRY(22, false, configDecision),
    KQ_ENTRY(23, false, configNumber),
    KQ_ENTRY(31, false, setConfigNumber),
    KQ_ENTRY(21, false, fipsAdjustment),
    KQ_ENTRY(25, false, defaultPublicKeyType),
    KQ_ENTRY(28, false, policyCheck),
    KQ_ENTRY(29, false, serverPolicyCheck),
    KQ_ENTRY(30, false, initializeSecurity),
    KQ_ENTRY(32, false, newDataAlgorithmSupported),
};
#undef KQ_ENTRY

// Every table member is one pointer wide, so an entry is stored by offset.
static_assert(sizeof(EncryptionProviderTable) == 27 * sizeof(void *));

void StoreEntry(EncryptionProviderTable &table, std::size_t offset, void *address) {
  // The pointer's bytes are copied without a typed assignment; the static_assert keeps each write
  // within one member.
  std::memcpy(reinterpret_cast<char *>(&table) + offset, &address, sizeof address);
}

void *EntryAddress(void *library, int ordinal) {
  // The symbol is the prefix followed by the ordinal in decimal; sizeof the prefix counts its NUL,
  // and 12 more bytes cover any int's digits and sign.
  char symbol[sizeof kProviderSymbolPrefix + 12];
  std::snprintf(symbol, sizeof symbol, "%s%d", kProviderSymbolPrefix, ordinal);
  return platform::FindSymbol(library, symbol);
}

enum class Outcome { kAbsent, kIncomplete, kBound };

// Binds an opened library: the entries are collected apart and put in force
// only when every required one is there. Called under the provider lock.
Outcome BindLibrary(void *library) {
  // Entries collect in a local table, so a failed binding leaves libraryTable and the published
  // pointer unchanged. A missing optional entry is stored as null.
  EncryptionProviderTable table{};
  for (const Binding &binding : kBindings) {
    void *address = EntryAddress(library, binding.ordinal);
    if (address == nullptr && binding.required) {
      CryptoTrace(kTraceFailure, "LoadEncryptionProvider: entry %d missing\n", binding.ordinal);
      // Only an incomplete library is closed; a bound one is never closed.
      platform::CloseLibrary(library);
      return Outcome::kIncomplete;
    }
    StoreEntry(table, binding.offset, address);
  }
  // The library stays loaded for the rest of the process.
  libraryTable = table;
  tableInForce.store(&libraryTable, std::memory_order_release);
  libraryLoaded.store(true, std::memory_order_release);
  return Outcome::kBound;
}

Outcome TryLibrary(const char *path) {
  void *library = platform::OpenLibrary(path);
  return library == nullptr ? Outcome::kAbsent : BindLibrary(library);
}

// Ends a binding attempt: a complete library is in force; an absent one
// leaves the built-in operations in force for good; an incomplete one
// changes nothing, so that the next session tries again.
CryptoStatus Finish(Outcome outcome) {
  switch (outcome) {
    case Outcome::kBound:
      return kCryptoOk;
    case Outcome::kIncomplete:
      return KQ_ERROR_PROVIDER_INCOMPLETE;
    case Outcome::kAbsent:
      break;
  }
  // Only an absent library reaches this line. Later loads then see a non-null pointer and return
  // at once, so the built-in table stays in force.
  tableInForce.store(&kBuiltIn, std::memory_order_release);
  return kCryptoOk;
}

const EncryptionProviderTable &Table() {
  const EncryptionProviderTable *table = tableInForce.load(std::memory_order_acquire);
  // Before any binding, or after an incomplete one, callers get the built-in table without it
  // being installed.
  return table != nullptr ? *table : kBuiltIn;
}

}  // namespace

CryptoStatus LoadEncryptionProvider() {
  // The unlocked load lets every session after the first skip the lock; the second load under the
  // lock stops two first callers from both binding.
  if (tableInForce.load(std::memory_order_acquire) != nullptr) return kCryptoOk;
  platform::LockGuard hold(GetProcessLock(ProcessLock::kEncryptionProvider));
  if (tableInForce.load(std::memory_order_acquire) != nullptr) return kCryptoOk;
  Outcome outcome = TryLibrary(kProviderLibraryName);
  if (outcome == Outcome::kAbsent) {
    char path[kProviderPathLimit];
    if (platform::OwnDirectory(path, sizeof path) &&
        std::strlen(path) + sizeof kProviderLibraryName <= sizeof path) {
      std::strcat(path, kProviderLibraryName);
      outcome = TryLibrary(path);
    }
  }
  return Finish(outcome);
}

CryptoStatus LoadEncryptionProviderFrom(const char *path) {
  if (tableInForce.load(std::memory_order_acquire) != nullptr) return kCryptoOk;
  platform::LockGuard hold(GetProcessLock(ProcessLock::kEncryptionProvider));
  if (tableInForce.load(std::memory_order_acquire) != nullptr) return kCryptoOk;
  // A null path counts as absent and installs the built-in table.
  return Finish(path != nullptr ? TryLibrary(path) : Outcome::kAbsent);
}

void BindBuiltInEncryption() {
  if (tableInForce.load(std::memory_order_acquire) != nullptr) return;
  platform::LockGuard hold(GetProcessLock(ProcessLock::kEncryptionProvider));
  // Installs the built-in table only when nothing is installed yet; a bound library is kept.
  if (tableInForce.load(std::memory_order_acquire) == nullptr)
    tableInForce.store(&kBuiltIn, std::memory_order_release);
}

bool ProviderLibraryLoaded() {
  return libraryLoaded.load(std::memory_order_acquire);
}
const EncryptionProviderTable &ProviderTable() {
  return Table();
}
const EncryptionProviderTable &BuiltInProviderTable() {
  return kBuiltIn;
}

CryptoStatus ProviderGenRandomBytes(CryptoContext *context, std::int32_t count, std::uint8_t *out) {
  // Required entries are called without a null check, since binding refuses libraries that lack
  // them and the built-in table fills them.
  return Table().genRandomBytes(context, count, out);
}

CryptoStatus InitProviderContext(CryptoContext *context) {
  const ContextEntry entry = Table().initContext;
  // A null entry counts as success.
  return entry != nullptr ? entry(context) : kCryptoOk;
}

CryptoStatus ReleaseProviderContext(CryptoContext *context) {
  const ContextEntry entry = Table().releaseContext;
  return entry != nullptr ? entry(context) : kCryptoOk;
}

CryptoStatus ProviderPublicKeyEncrypt(CryptoContext *context, const PPKeyRecord *key,
                                      const std::uint8_t *data, std::uint32_t length,
                                      std::uint8_t **out, std::uint32_t *outLength) {
  return Table().publicKeyEncrypt(context, key, data, length, out, outLength);
}

CryptoStatus ProviderGenDataEncryptKeys(CryptoContext *context, std::uint32_t algorithm,
                                        const std::uint8_t *secret, const std::uint8_t *serverValue,
                                        const std::uint8_t *clientValue, CryptoKeyRecord *serverKey,
                                        CryptoKeyRecord *clientKey) {
  return Table().genDataKeys(context, algorithm, secret, serverValue, clientValue, serverKey,
                             clientKey);
}

CryptoStatus ProviderEncryptData(CryptoContext *context, const CryptoKeyRecord *key,
                                 const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                                 std::uint32_t *outLength) {
  return Table().encryptData(context, key, data, length, out, outLength);
}

CryptoStatus ProviderDecryptData(CryptoContext *context, const CryptoKeyRecord *key,
                                 const std::uint8_t *data, std::uint32_t length, std::uint8_t **out,
                                 std::uint32_t *outLength) {
  return Table().decryptData(context, key, data, length, out, outLength);
}

bool ProviderDecryptDataInPlace(CryptoContext *context, const CryptoKeyRecord *key,
                                std::uint8_t *data, std::uint32_t length,
                                std::uint32_t *plainLength, CryptoStatus *status) {
  // The in-place path applies only when the table's decrypt entry is the built-in DecryptData. For
  // a library's entry it returns false with status unset, and the caller uses the copying decrypt.
  if (Table().decryptData != DecryptData) return false;
  *status = DecryptDataInPlace(context, key, data, length, plainLength);
  return true;
}

bool ProviderIsPublicKeyAlgSupported(std::uint32_t type) {
  return Table().publicKeyTypeSupported(type);
}

bool ProviderIsDataEncryptAlgSupported(std::uint32_t algorithm) {
  return Table().dataAlgorithmSupported(algorithm);
}

std::int64_t GetProviderLastError() {
  // Without the entry the result is -1. Otherwise the value is read as a signed 32-bit number, so
  // all 32 bits set give -1 rather than 4294967295.
  const LastErrorEntry entry = Table().lastError;
  // The entry's 32 bits are a signed number: -1 is "no error to report".
  return entry != nullptr ? static_cast<std::int32_t>(entry()) : -1;
}

CryptoStatus ProviderCheckPolicy(std::int32_t policy) {
  const ServerPolicyEntry entry = Table().serverPolicyCheck;
  // A provider without a server-policy entry accepts every policy, as the built-in table does.
  return entry != nullptr ? entry(policy) : kCryptoOk;
}

CryptoStatus ProviderInitializeSecurity(std::int32_t ignored, std::int32_t dataAlgorithm,
                                        std::int32_t setting1, std::int32_t publicKeyType,
                                        std::int32_t setting2, std::int32_t policy) {
  const InitializeSecurityEntry entry = Table().initializeSecurity;
  // A missing initialisation entry counts as success.
  return entry != nullptr ? entry(ignored, dataAlgorithm, setting1, publicKeyType, setting2, policy)
                          : kCryptoOk;
}

void ResetProviderBindingForTesting() {
  platform::LockGuard hold(GetProcessLock(ProcessLock::kEncryptionProvider));
  // Clearing the pointer lets the next load bind afresh; a library bound earlier is not closed,
  // and libraryTable changes only when a later binding succeeds.
  tableInForce.store(nullptr, std::memory_order_release);
  libraryLoaded.store(false, std::memory_order_release);
}

}  // namespace kq::crypto
