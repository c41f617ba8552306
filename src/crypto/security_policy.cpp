/*
 * Keeps two process-wide security records behind one mutex. The configured record is set by
 * InitializeSecurity; the negotiated record starts as its copy and is then changed by
 * SetEncryptConfigInt and determineEncryptionValue. InitializeSecurity refuses to move between
 * FIPS and non-FIPS configurations once a record is set. The getters turn option numbers into
 * fields or display names. Each support test stores its outcome in the last-error value
 * GetLastCryptoError reads.
 */
#include "crypto/security_policy.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "crypto/crypto_trace.h"

namespace kq::crypto {
namespace {

// The process-wide security records. Sessions on several threads may
// configure security at once: one lock keeps each record whole and makes the
// check of the earlier configuration and the store one step.
std::mutex securityLock;
// Initialised 0 and an unset policy mark a record that no InitializeSecurity call has written;
// these are also the values the testing reset restores.
SecurityRecord configuredRecord{0, 0, 0, 0, 0, kPolicyNotSet, 0};
SecurityRecord negotiatedRecord{0, 0, 0, 0, 0, kPolicyNotSet, 0};

// Used by the plain readers and the reset. The functions that read and then write take the lock
// themselves, so both steps happen under one hold.
struct LockedSecurityRecord {
  SecurityRecord *record;
  SecurityRecord Load() const {
    std::lock_guard<std::mutex> hold(securityLock);
    return *record;
  }
  void Store(const SecurityRecord &r) const {
    std::lock_guard<std::mutex> hold(securityLock);
    *record = r;
  }
};

const LockedSecurityRecord configured{&configuredRecord};
const LockedSecurityRecord negotiated{&negotiatedRecord};
// Kept outside the lock; each support test and each refused InitializeSecurity overwrites it.
std::atomic<std::uint32_t> lastError{0};

constexpr const char *kDataAlgorithmNames[] = {
    "Disabled", "DES",       "RC4 (128)", "RC4 (2048)",     "RC4 (64)",
    "RC4 (56)", "AES (128)", "AES (256)", "FIPS AES (128)", "FIPS AES (256)"};
constexpr const char *kPublicKeyTypeNames[] = {
    "Disabled",    "Obsolete ECC 163", "Obsolete ECC 239", "Obsolete ECC 571",
    "RSA 512-bit", "RSA 1024-bit",     "RSA 2048-bit"};
constexpr const char *kPolicyNames[] = {"Optional", "Required", "Disabled"};
constexpr const char kUnknownName[] = "Unknown";

template <std::size_t N>
const char *NameOf(const char *const (&table)[N], std::int64_t id) {
  // Checked in 64 bits, so negative ids and ids past the table give "Unknown"; PolicyName(-1) for
  // an unset policy is one such case.
  return id >= 0 && static_cast<std::uint64_t>(id) < N ? table[id] : kUnknownName;
}

bool IsFipsAlgorithm(std::int32_t algorithm) {
  // 8 and 9 are the FIPS AES entries of kDataAlgorithmNames.
  return algorithm == 8 || algorithm == 9;
}

const char *TrueFalse(bool value) {
  return value ? "True" : "False";
}

bool SupportTest(std::uint32_t dataAlgorithm) {
  bool supported = dataAlgorithm == kDataAlgorithmDes;
  // A passing test clears the last error to 0; a failing one sets kDataAlgorithmNotSupported.
  lastError.store(supported ? 0 : kDataAlgorithmNotSupported);
  return supported;
}

}  // namespace

SecurityRecord ConfiguredSecurity() {
  return configured.Load();
}
SecurityRecord NegotiatedSecurity() {
  return negotiated.Load();
}

const char *DataAlgorithmName(std::int64_t id) {
  return NameOf(kDataAlgorithmNames, id);
}
const char *PublicKeyTypeName(std::int64_t id) {
  return NameOf(kPublicKeyTypeNames, id);
}
const char *PolicyName(std::int64_t id) {
  return NameOf(kPolicyNames, id);
}

CryptoStatus InitializeSecurity(std::int32_t, std::int32_t dataAlgorithm, std::int32_t setting1,
                                std::int32_t publicKeyType, std::int32_t setting2,
                                std::int32_t policy) {
  CryptoTrace(kTraceEntry, "InitializeSecurity(Policy:%d Enc:%d PK:%d)\n", policy, dataAlgorithm,
              publicKeyType);
  // FIPS mode needs a FIPS algorithm and a policy other than Disabled. Algorithm 8 under Optional
  // gives fips 1, while under Disabled it gives 0.
  std::int32_t fips = (policy != kPolicyDisabled && IsFipsAlgorithm(dataAlgorithm)) ? 1 : 0;
  // The lock is held across the check of the earlier record and both stores.
  std::lock_guard<std::mutex> hold(securityLock);
  const SecurityRecord &current = configuredRecord;
  if (current.initialised != 0) {
    // Once FIPS is stored, each later call must again be FIPS under Required. Algorithm 9 under
    // Optional, or a non-FIPS algorithm, is refused.
    if (current.fips == 1 && (fips != 1 || policy != kPolicyRequired)) {
      lastError.store(kNonFipsAfterFips);
      return kNonFipsAfterFips;
    }
    // From a non-FIPS record, any call that would give FIPS is refused; a non-FIPS call simply
    // replaces the record.
    if (current.fips == 0 && fips == 1) {
      lastError.store(kFipsAfterNonFips);
      return kFipsAfterNonFips;
    }
  }
  // The first parameter is unused. Both records receive the same values, so each successful call
  // also undoes earlier changes to the negotiated record.
  const SecurityRecord stored{fips, dataAlgorithm, setting1, publicKeyType, setting2, policy, 1};
  configuredRecord = stored;
  negotiatedRecord = stored;
  return kCryptoOk;
}

CryptoStatus CheckEncryptionPolicy(std::int32_t policy, std::int32_t dataAlgorithm,
                                   std::int32_t publicKeyType) {
  CryptoTrace(kTraceEntry, "CheckEncryptionPolicy(Policy:%d Enc:%d PK:%d)\n", policy, dataAlgorithm,
              publicKeyType);
  // Only FIPS algorithms are restricted: they are refused under Optional, and RSA 512 is refused
  // with them under Required. Any other combination passes.
  if (IsFipsAlgorithm(dataAlgorithm)) {
    if (policy == kPolicyOptional) return kFipsUnderOptionalPolicy;
    if (policy == kPolicyRequired && publicKeyType == static_cast<std::int32_t>(kPublicKeyRsa512))
      return kPublicKeyTypeNotSupported;
  }
  return kCryptoOk;
}

CryptoStatus GetEncryptAlgDefaults(std::uint32_t *publicKeyType, std::uint32_t *dataAlgorithm) {
  // Each default is written only through a non-null pointer; the status is always kCryptoOk.
  if (publicKeyType != nullptr) *publicKeyType = kPublicKeyRsa512;
  if (dataAlgorithm != nullptr) *dataAlgorithm = kDataAlgorithmDes;
  CryptoTrace(kTraceEntry, "GetEncryptAlgDefaults(PublicKey=%d,DataKey=%d)\n",
              static_cast<int>(kPublicKeyRsa512), static_cast<int>(kDataAlgorithmDes));
  return kCryptoOk;
}

bool IsDataEncryptAlgSupported(std::uint32_t dataAlgorithm) {
  bool supported = SupportTest(dataAlgorithm);
  if (CryptoTraced(kTraceEntry))
    CryptoTrace(kTraceEntry, "IsDataEncryptAlgSupported (%d) Return:%s\n",
                static_cast<int>(dataAlgorithm), TrueFalse(supported));
  return supported;
}

bool IsNewDataEncryptAlgSupported(std::uint32_t dataAlgorithm) {
  bool supported = SupportTest(dataAlgorithm);
  CryptoTrace(kTraceEntry, "IsNewDataEncryptAlgSupported (%d) Return:%s\n",
              static_cast<int>(dataAlgorithm), TrueFalse(supported));
  return supported;
}

std::uint32_t GetLastCryptoError() {
  return lastError.load();
}

CryptoStatus InitCryptoContext(CryptoContext *context) {
  if (context != nullptr) std::memset(context, 0, sizeof *context);
  return kCryptoOk;
}

CryptoStatus ReleaseCryptoContext(CryptoContext *) {
  return kCryptoOk;
}

const char *GetEncryptConfig(std::int32_t option) {
  CryptoTrace(kTraceEntry, "GetEncryptConfig\n");
  SecurityRecord c = configured.Load();
  SecurityRecord n = negotiated.Load();
  // Options 1–3 always read "Disabled". For example, option 4 with configured algorithm 6 reads
  // "AES (128)", or "Disabled" under a Disabled policy; ids outside the tables read "Unknown".
  switch (option) {
    case 1:
    case 2:
    case 3:
      return "Disabled";
    case 4:
    case 5:
      return c.policy == kPolicyDisabled ? "Disabled" : DataAlgorithmName(c.dataAlgorithm);
    case 7:
      // A policy never set shows as a single space rather than a name.
      return c.policy == kPolicyNotSet ? " " : PolicyName(c.policy);
    case 9:
      return c.policy == kPolicyDisabled ? "Disabled" : PublicKeyTypeName(c.publicKeyType);
    case 12:
    case 13:
      return n.policy == kPolicyDisabled ? "Disabled" : DataAlgorithmName(n.dataAlgorithm);
    case 16:
      return n.policy == kPolicyDisabled ? "Disabled" : PublicKeyTypeName(n.publicKeyType);
    default:
      return "Invalid Option";
  }
}

std::int32_t GetEncryptConfigInt(std::int32_t option) {
  CryptoTrace(kTraceEntry, "GetEncryptConfigInt\n");
  SecurityRecord c = configured.Load();
  SecurityRecord n = negotiated.Load();
  switch (option) {
    case 7:
      return c.policy;
    case 8:
      return c.setting1;
    case 9:
      return c.publicKeyType;
    case 10:
      return c.setting2;
    case 13:
      if (n.policy == kPolicyDisabled) return 0;
      // Option 13 reports FIPS AES ids 8 and 9 as plain AES 6 and 7, and option 20 maps 6 and 7
      // the other way; both give 0 under a Disabled policy.
      return n.dataAlgorithm == 8 ? 6 : n.dataAlgorithm == 9 ? 7 : n.dataAlgorithm;
    case 14:
      return n.policy;
    case 15:
      return n.setting1;
    case 16:
      return n.policy == kPolicyDisabled ? 0 : n.publicKeyType;
    case 17:
      return n.setting2;
    case 20:
      if (n.policy == kPolicyDisabled) return 0;
      return n.dataAlgorithm == 6 ? 8 : n.dataAlgorithm == 7 ? 9 : n.dataAlgorithm;
    default:
      return 0;
  }
}

CryptoStatus SetEncryptConfigInt(std::int32_t option, std::int32_t, std::int32_t value) {
  CryptoTrace(kTraceEntry, "SetEncryptConfigInt\n");
  std::lock_guard<std::mutex> hold(securityLock);
  // Only the negotiated record is written here. Unknown options change nothing and still return
  // kCryptoOk.
  SecurityRecord &n = negotiatedRecord;
  switch (option) {
    case 11:
      n.fips = value;
      break;
    case 13:
    case 20:
      n.dataAlgorithm = value;
      break;
    case 14:
      n.policy = value;
      break;
    case 15:
      n.setting1 = value;
      break;
    case 16:
      n.publicKeyType = value;
      break;
    case 17:
      n.setting2 = value;
      break;
    default:
      break;
  }
  return kCryptoOk;
}

std::int32_t GetEncryptConfigValue(std::int32_t kind, std::uint32_t flags,
                                   std::int32_t dataAlgorithm) {
  CryptoTrace(kTraceEntry, "GetEncryptConfigValue\n");
  switch (kind) {
    case 1:
      // Kind 1 is set by flag bit 0 or any AES id 6–9. Kind 6 is set by flag bit 1 or only the
      // non-FIPS AES ids 6 and 7.
      return ((flags & 1) != 0 || (dataAlgorithm >= 6 && dataAlgorithm <= 9)) ? 1 : 0;
    case 2:
      return IsFipsAlgorithm(dataAlgorithm) ? 1 : 0;
    case 4:
      return dataAlgorithm;
    case 6:
      return ((flags & 2) != 0 || dataAlgorithm == 6 || dataAlgorithm == 7) ? 1 : 0;
    default:
      return 0;
  }
}

CryptoStatus determineEncryptionValue(std::int32_t *dataAlgorithm) {
  CryptoTrace(kTraceEntry, "determineEncryptionValue\n");
  std::lock_guard<std::mutex> hold(securityLock);
  std::int32_t algorithm = negotiatedRecord.dataAlgorithm;
  // Makes the negotiated algorithm agree with the negotiated FIPS flag. With the flag set, 6
  // becomes 8 and 7 becomes 9; without it, 8 becomes 6 and 9 becomes 7. Other ids stay, and the
  // result is stored back as well as returned.
  if (negotiatedRecord.fips != 0) {
    if (algorithm == 6)
      algorithm = 8;
    else if (algorithm == 7)
      algorithm = 9;
  } else {
    if (algorithm == 8)
      algorithm = 6;
    else if (algorithm == 9)
      algorithm = 7;
  }
  negotiatedRecord.dataAlgorithm = algorithm;
  if (dataAlgorithm != nullptr) *dataAlgorithm = algorithm;
  return kCryptoOk;
}

CryptoStatus SetFipsConfig(std::int32_t *dataAlgorithm) {
  // Apart from its own entry trace, this call's result comes from determineEncryptionValue.
  if (dataAlgorithm != nullptr) *dataAlgorithm = 0;
  CryptoTrace(kTraceEntry, "SetFipsConfig\n");
  return determineEncryptionValue(dataAlgorithm);
}

void ResetSecurityForTesting() {
  // Restores both records and the last error to their process-start values.
  configured.Store({0, 0, 0, 0, 0, kPolicyNotSet, 0});
  negotiated.Store({0, 0, 0, 0, 0, kPolicyNotSet, 0});
  lastError.store(0);
}

}  // namespace kq::crypto
