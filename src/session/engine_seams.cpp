#include "session/engine_seams.h"

#include <cstring>
#include <mutex>

#include "session/encrypted_envelope.h"
#include "session/message_numbers.h"

namespace kq {
namespace {

// Both stubs code the same records, so the older stub sends the same bytes.
bool SameRecords(const StubInfo &a, const StubInfo &b) {
  return std::strcmp(a.argumentRecord, b.argumentRecord) == 0 &&
         std::strcmp(a.resultRecord, b.resultRecord) == 0;
}

// Without adapters a call keeps its records; where the older version codes
// the very same records, the older version's stub takes its place.
void *KeepArguments(int32_t version, CallContext &context, void *request) {
  const StubInfo *current = FindStubInfo(context.currentStub);
  if (current == nullptr || current->version != version + 1) return request;
  const StubInfo *older = FindStubByProcedure(current->procedure, version);
  if (older != nullptr && SameRecords(*current, *older)) context.currentStub = older->stub;
  return request;
}

void *KeepResult(int32_t version, CallContext &context, void *reply) {
  const StubInfo *current = FindStubInfo(context.currentStub);
  if (current == nullptr || current->version != version - 1) return reply;
  const StubInfo *newer = FindStubByProcedure(current->procedure, version);
  if (newer != nullptr && SameRecords(*current, *newer)) context.currentStub = newer->stub;
  return reply;
}

void NoArgumentCopies(ClientStub, void *) {}

int NoKeyToRenew(KQControlStruct *, LoginRecord *, bool, KQStatusList *) { return 0; }
bool NoProviderLibrary() { return false; }

int NoEncryption(SessionContext &, LoginRecord &, xdrproc_t, void *, EncryptedBytes &) {
  return KQ_ERROR_ENCRYPTED_REQUEST_NOT_ENCODED;
}
int NoDecryption(SessionContext &, LoginRecord &, xdrproc_t, void *, const EncryptedBytes &) {
  return KQ_ERROR_DECRYPTION_REFUSED;
}

int NoProperties(KQControlStruct *, void *, KQStatusList *) { return 0; }
void NoPropertiesToFree(void *) {}

constexpr EngineSeams kDefaultSeams{
    .convertArguments = KeepArguments,
    .convertResult = KeepResult,
    .releaseArgumentCopies = NoArgumentCopies,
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
  return seamsInForce;
}

EngineSeams ReplaceEngineSeams(const EngineSeams &seams) {
  std::lock_guard<std::mutex> hold(seamsMutex);
  EngineSeams previous = seamsInForce;
  seamsInForce = seams;
  return previous;
}

}  // namespace kq
