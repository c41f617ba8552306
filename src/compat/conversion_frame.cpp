#include "compat/conversion_frame.h"

#include <openssl/crypto.h>

#include <cstring>

#include "compat/step_runner.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"

namespace kq {

// One scratch record: a node of the session's list, the record's bytes
// right behind it (see RecordOf).
struct CompatScratch {
  CompatScratch *next;
  compat::ScratchKey key;
  std::size_t size;
  compat::ScratchOwner owner;
  const void *source;  // requests: the record this one was converted from
  // The record is all zero and owns nothing: its next use neither releases
  // nor clears it. Every step of a long chain leaves the record it came from
  // so, and most of a converted call's cost would otherwise be walking them.
  bool empty;
};

namespace compat {
namespace {

// The record starts at the first offset behind the node that suits any type.
constexpr std::size_t kRecordOffset = (sizeof(CompatScratch) + alignof(std::max_align_t) - 1) /
                                      alignof(std::max_align_t) * alignof(std::max_align_t);

void *RecordOf(CompatScratch *node) {
  return reinterpret_cast<unsigned char *>(node) + kRecordOffset;
}

bool SameKey(const ScratchKey &a, const ScratchKey &b) {
  return a.direction == b.direction && a.version == b.version && a.procedure == b.procedure;
}

CompatScratch *FindScratch(SessionContext &session, const ScratchKey &key) {
  for (CompatScratch *node = session.compatScratch; node != nullptr; node = node->next)
    if (SameKey(node->key, key)) return node;
  return nullptr;
}

CompatScratch *NodeOf(SessionContext &session, const void *record) {
  for (CompatScratch *node = session.compatScratch; node != nullptr; node = node->next)
    if (RecordOf(node) == record) return node;
  return nullptr;
}

// The record is zero and owns nothing (its owner released it).
void MarkEmpty(CompatScratch *node) {
  node->owner = ScratchOwner{};
  node->source = nullptr;
  node->empty = true;
}

void ReleaseOwned(CompatScratch *node) {
  if (node->owner.release != nullptr) node->owner.release(RecordOf(node), node->owner.detail);
  node->owner = ScratchOwner{};
}

}  // namespace

void *ScratchRecord(SessionContext &session, const ScratchKey &key, std::size_t size,
                    const ScratchOwner &owner, const void *source) {
  CompatScratch *node = FindScratch(session, key);
  if (node != nullptr && node->size != size) return nullptr;  // one layout per key
  if (node == nullptr) {
    node = static_cast<CompatScratch *>(rpc::AllocateZeroed(kRecordOffset + size));
    if (node == nullptr) return nullptr;
    node->key = key;
    node->size = size;
    node->next = session.compatScratch;
    session.compatScratch = node;
  } else if (!node->empty) {
    ReleaseOwned(node);
    std::memset(RecordOf(node), 0, size);
  }
  node->empty = false;
  node->owner = owner;
  node->source = source;
  return RecordOf(node);
}

void ScratchRecordCleared(SessionContext &session, const void *record, std::size_t size) {
  if (CompatScratch *node = NodeOf(session, record); node != nullptr && size >= node->size)
    MarkEmpty(node);
}

void ConvertedReplyReleased(SessionContext &session, void *reply, std::size_t size) {
  CompatScratch *node = NodeOf(session, reply);
  if (node == nullptr || node->key.direction != Direction::kResults || size < node->size) return;
  std::memset(RecordOf(node), 0, node->size);
  MarkEmpty(node);
}

void ReleaseScratchRecords(SessionContext &session) {
  CompatScratch *node = session.compatScratch;
  session.compatScratch = nullptr;
  while (node != nullptr) {
    CompatScratch *next = node->next;
    ReleaseOwned(node);
    // A request record holds the password in the form an older server reads.
    OPENSSL_cleanse(RecordOf(node), node->size);
    rpc::Release(node);
    node = next;
  }
}

void *SetConversionError(CallContext &context, int32_t status) {
  context.conversionError = status;
  context.currentStub = ConversionErrorStub;
  return &context.conversionError;
}

const StubInfo *CurrentStubInfo(CallContext &context) {
  if (context.lookedUpStub != context.currentStub) {
    context.lookedUpStub = context.currentStub;
    context.lookedUpInfo = FindStubInfo(context.currentStub);
  }
  return context.lookedUpInfo;
}

bool SameRecords(const StubInfo &a, const StubInfo &b) {
  return std::strcmp(a.argumentRecord, b.argumentRecord) == 0 &&
         std::strcmp(a.resultRecord, b.resultRecord) == 0;
}

void *MapArguments(int32_t version, CallContext &context, void *request) {
  const StubInfo *current = CurrentStubInfo(context);
  if (current == nullptr || current->version != version + 1) return request;
  const StubInfo *older = FindStubByProcedure(current->procedure, version);
  // Procedures the newer version added pass on; the server answers them.
  if (older == nullptr) return request;
  // The client handle speaks the older version: records that change at this
  // step and have no adapter would reach the server in a layout it misreads.
  if (!SameRecords(*current, *older))
    return SetConversionError(context, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
  context.currentStub = older->stub;
  return request;
}

void *MapResult(int32_t version, CallContext &context, void *reply) {
  const StubInfo *current = CurrentStubInfo(context);
  if (current == nullptr || current->version != version - 1) return reply;
  const StubInfo *newer = FindStubByProcedure(current->procedure, version);
  if (newer != nullptr && SameRecords(*current, *newer)) context.currentStub = newer->stub;
  return reply;
}

void *ConvertArgumentsStep(int32_t version, CallContext &context, void *request) {
  if (context.session == nullptr) return nullptr;
  if (StepHasTable(Direction::kArguments, version))
    return RunArgumentStep(version, context, request);
  return MapArguments(version, context, request);
}

void *ConvertResultStep(int32_t version, CallContext &context, void *reply) {
  if (context.session == nullptr) return nullptr;
  if (StepHasTable(Direction::kResults, version)) return RunResultStep(version, context, reply);
  return MapResult(version, context, reply);
}

void ReleaseArgCopiesAfterCall(ClientStub, void *request) {
  SessionContext *session = CurrentSessionUnchecked();
  if (session == nullptr) return;
  CompatScratch *node = NodeOf(*session, request);
  while (node != nullptr && node->key.direction == Direction::kArguments) {
    const void *source = node->source;
    node->source = nullptr;
    if (!node->empty) {
      ReleaseOwned(node);
      // Nothing reads the request any more: no older password form stays.
      OPENSSL_cleanse(RecordOf(node), node->size);
      node->empty = true;
    }
    node = NodeOf(*session, source);
  }
}

}  // namespace compat
}  // namespace kq
