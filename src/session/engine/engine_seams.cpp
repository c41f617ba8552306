#include "session/engine/engine_seams.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "compat/conversion_frame.h"
#include "crypto/encrypted_payload.h"
#include "crypto/provider_binding.h"
#include "session/engine/encrypted_envelope.h"
#include "session/first_contact/key_exchange.h"
#include "session/identity/request_properties.h"
#include "session/status/message_numbers.h"

namespace kq {
namespace {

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
    .buildRequestProperties = AttachRequestProperties,
    .freeRequestProperties = ReleaseRequestProperties,
};

// Every table ever put in force stays allocated (a call of another thread
// may still read a table that has just been replaced); the list keeps them
// reachable.
std::mutex replacing;
std::vector<std::unique_ptr<const EngineSeams>> *replaced = nullptr;
std::atomic<const EngineSeams *> inForce{&kDefaultSeams};

}  // namespace

EngineSeams DefaultEngineSeams() {
  return kDefaultSeams;
}

const EngineSeams &CurrentEngineSeams() {
  return *inForce.load(std::memory_order_acquire);
}

EngineSeams ReplaceEngineSeams(const EngineSeams &seams) {
  std::lock_guard<std::mutex> hold(replacing);
  if (replaced == nullptr) replaced = new std::vector<std::unique_ptr<const EngineSeams>>;
  replaced->push_back(std::make_unique<const EngineSeams>(seams));
  return *inForce.exchange(replaced->back().get(), std::memory_order_acq_rel);
}

}  // namespace kq
