#include "session/engine/engine_seams.h"

#include <cstring>
#include <mutex>

#include "compat/conversion_frame.h"
#include "crypto/encrypted_payload.h"
#include "crypto/provider_binding.h"
#include "session/engine/encrypted_envelope.h"
#include "session/first_contact/key_exchange.h"
#include "session/status/message_numbers.h"

namespace kq {
namespace {

int NoProperties(KQControlStruct *, void *, KQStatusList *) {
  return 0;
}
void NoPropertiesToFree(void *) {}

constexpr EngineSeams kDefaultSeams{
    // The version adapters step calls down to older servers and back.
    .convertArguments = compat::ConvertArgumentsStep,
    .convertResult = compat::ConvertResultStep,
    .releaseArgumentCopies = compat::ReleaseArgCopiesAfterCall,
    // Key renewal and the encrypted path come with the key exchange.
    .establishSessionKey = RenewSessionKey,
    .providerLibraryLoaded = crypto::ProviderLibraryLoaded,
    .encodeEncryptedRequest = EncodeEncryptedRequestForLogin,
    .callEnvelope = CallEnvelope,
    .decodeEncryptedReply = DecodeEncryptedReplyForLogin,
    .buildRequestProperties = NoProperties,
    .freeRequestProperties = NoPropertiesToFree,
};

std::mutex seamsMutex;
constinit EngineSeams seamsInForce = kDefaultSeams;

}  // namespace

EngineSeams DefaultEngineSeams() {
  return kDefaultSeams;
}

EngineSeams CurrentEngineSeams() {
  std::lock_guard<std::mutex> hold(seamsMutex);
  return seamsInForce;
}

EngineSeams ReplaceEngineSeams(const EngineSeams &seams) {
  std::lock_guard<std::mutex> hold(seamsMutex);
  EngineSeams previous = seamsInForce;
  seamsInForce = seams;
  return previous;
}

}  // namespace kq
