/*
 * Holds the engine's seam table as a value guarded by a mutex. A reader gets a copy of the table
 * in force, and a replacement overwrites it under the same lock and returns the old table. In the
 * defaults, the version adapters and CallEnvelope are real, while the other entries act as a
 * library with no key exchange, no provider, refused encryption and no properties.
 */
#include "session/engine_seams.h"

#include <cstring>
#include <mutex>

#include "compat/conversion_frame.h"
#include "session/encrypted_envelope.h"
#include "session/message_numbers.h"

namespace kq {
namespace {

// Nothing to renew, so 0 is returned without adding a status.
int NoKeyToRenew(KQControlStruct *, LoginRecord *, bool, KQStatusList *) { return 0; }
bool NoProviderLibrary() { return false; }

int NoEncryption(SessionContext &, LoginRecord &, xdrproc_t, void *, EncryptedBytes &) {
  // Encryption is refused with a message number, so no request is sent.
  return KQ_ERROR_ENCRYPTED_REQUEST_NOT_ENCODED;
}
int NoDecryption(SessionContext &, LoginRecord &, xdrproc_t, void *, const EncryptedBytes &) {
  return KQ_ERROR_DECRYPTION_REFUSED;
}

int NoProperties(KQControlStruct *, void *, KQStatusList *) { return 0; }
void NoPropertiesToFree(void *) {}

// Members the initializer does not name, such as replyReleased and buildControl, are
// value-initialised to null pointers.
constexpr EngineSeams kDefaultSeams{
    // The version adapters step calls down to older servers and back.
    .convertArguments = compat::ConvertArgumentsStep,
    .convertResult = compat::ConvertResultStep,
    .releaseArgumentCopies = compat::ReleaseArgCopiesAfterCall,
    .establishSessionKey = NoKeyToRenew,
    .providerLibraryLoaded = NoProviderLibrary,
    .encodeEncryptedRequest = NoEncryption,
    .callEnvelope = CallEnvelope,
    .decodeEncryptedReply = NoDecryption,
    .buildRequestProperties = NoProperties,
    .freeRequestProperties = NoPropertiesToFree,
};

std::mutex seamsMutex;
constinit EngineSeams seamsInForce = kDefaultSeams;

}  // namespace

EngineSeams DefaultEngineSeams() { return kDefaultSeams; }

EngineSeams CurrentEngineSeams() {
  std::lock_guard<std::mutex> hold(seamsMutex);
  // A copy is returned, so the caller keeps a consistent table even if another thread replaces it
  // meanwhile.
  return seamsInForce;
}

EngineSeams ReplaceEngineSeams(const EngineSeams &seams) {
  std::lock_guard<std::mutex> hold(seamsMutex);
  // The old table is copied before it is overwritten so it can be returned.
  EngineSeams previous = seamsInForce;
  seamsInForce = seams;
  return previous;
}

}  // namespace kq
