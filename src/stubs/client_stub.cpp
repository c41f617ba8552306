#include "stubs/client_stub.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "stubs/stub_seams.h"
#include "wire/wire_records.h"
#include "wire/xdr_text.h"

namespace kq {
namespace stubs {
// The generated table (tools/stubs/gen_stubs.py), in slot order.
extern const StubInfo kGeneratedStubs[];
extern const std::size_t kGeneratedStubCount;
}  // namespace stubs

namespace {

// The stubs by address, in an open-addressed table of twice the stubs'
// count at least: every call and every version step looks its stub up.
struct StubIndex {
  std::vector<const StubInfo *> slots;
  std::size_t mask = 0;
};

std::size_t Hash(ClientStub stub) {
  // Functions are at least 16 bytes apart; the multiplier spreads the rest.
  return static_cast<std::size_t>(
      (reinterpret_cast<uintptr_t>(stub) >> 4) * 0x9E3779B97F4A7C15ull >> 32);
}

const StubIndex &Index() {
  static const StubIndex *index = [] {
    auto *built = new StubIndex;
    std::size_t capacity = 1;
    while (capacity < 2 * stubs::kGeneratedStubCount) capacity *= 2;
    built->slots.assign(capacity, nullptr);
    built->mask = capacity - 1;
    for (std::size_t i = 0; i < stubs::kGeneratedStubCount; ++i) {
      std::size_t at = Hash(stubs::kGeneratedStubs[i].stub) & built->mask;
      while (built->slots[at] != nullptr) at = (at + 1) & built->mask;
      built->slots[at] = &stubs::kGeneratedStubs[i];
    }
    return built;
  }();
  return *index;
}

}  // namespace

void *ConversionErrorStub(void *, CLIENT *) {
  return nullptr;
}

const StubInfo *StubTable(std::size_t *count) {
  if (count != nullptr) *count = stubs::kGeneratedStubCount;
  return stubs::kGeneratedStubs;
}

const StubInfo *FindStubInfo(ClientStub stub) {
  if (stub == nullptr) return nullptr;
  const StubIndex &index = Index();
  for (std::size_t at = Hash(stub) & index.mask;; at = (at + 1) & index.mask) {
    const StubInfo *info = index.slots[at];
    if (info == nullptr || info->stub == stub) return info;
  }
}

const StubInfo *FindStubByProcedure(uint32_t procedure, int32_t version) {
  // The table is in series order: by version, then by procedure number.
  const StubInfo *begin = stubs::kGeneratedStubs;
  const StubInfo *end = begin + stubs::kGeneratedStubCount;
  auto found = std::lower_bound(begin, end, std::pair{version, procedure},
                                [](const StubInfo &info, std::pair<int32_t, uint32_t> key) {
                                  return std::pair{info.version, info.procedure} < key;
                                });
  return found != end && found->version == version && found->procedure == procedure ? found
                                                                                    : nullptr;
}

KQStatusList *ReplyStatusList(const StubInfo &info, void *reply) {
  if (reply == nullptr || info.statusListOffset < 0) return nullptr;
  return reinterpret_cast<KQStatusList *>(static_cast<char *>(reply) + info.statusListOffset);
}

KQStatusList *LocateStatusList(const StubInfo &info, void *reply) {
  return (info.shape & kStatusListUnlocated) != 0 ? nullptr : ReplyStatusList(info, reply);
}

KQStatusList *FindStatusList(ClientStub stub, void *reply) {
  const StubInfo *info = FindStubInfo(stub);
  return info != nullptr ? LocateStatusList(*info, reply) : nullptr;
}

namespace {

// The size of the control record that opens a stub's reply, or 0.
std::size_t ReplyControlSize(const StubInfo &info) {
  switch (info.resultControl) {
    case ControlLayout::kV7:
      return sizeof(RPCControlStructV7);
    case ControlLayout::kV11:
      return sizeof(RPCControlStructV11);
    case ControlLayout::kCurrent:
      return sizeof(RPCControlStruct);
    default:
      return 0;
  }
}

// The size of the control record whose texts a reply's release frees, or 0
// when it frees none (replies of version 7 have no release).
std::size_t ReleasedControlSize(const StubInfo &info) {
  return info.releaseReplyControl != nullptr ? ReplyControlSize(info) : 0;
}

}  // namespace

void ReleaseReplyControlTexts(const StubInfo &info, void *reply) {
  if (reply != nullptr && ReleasedControlSize(info) != 0) info.releaseReplyControl(reply);
}

namespace {

void ReleaseReplyControl(ClientStub stub, void *reply, ControlLayout layout) {
  const StubInfo *info = FindStubInfo(stub);
  if (info != nullptr && info->resultControl == layout) ReleaseReplyControlTexts(*info, reply);
}

}  // namespace

void FreeConvertedArgs(ClientStub stub, void *reply) {
  ReleaseReplyControl(stub, reply, ControlLayout::kV11);
}

void FreeConvertedArgsV12(ClientStub stub, void *reply) {
  ReleaseReplyControl(stub, reply, ControlLayout::kCurrent);
}

void *RunStub(const StubInfo &info, void *arguments, CLIENT *client) {
  const StubSeams &engine = kLibraryStubSeams;
  void *reply =
      engine.replyRecord(static_cast<int32_t>(info.resultSize), info.slot, STUB_SLOT_COUNT);
  if (reply == nullptr) return nullptr;
  std::memset(reply, 0, info.resultSize);
  // Nobody reads the texts of the reply's control record (the call takes
  // its session id and time alone): they are read past instead of kept.
  const wire::DroppedTextScope dropped(reply, ReplyControlSize(info));
  const int result = info.direct
                         ? (rpc::Call(client, info.procedure, info.argumentFilter, arguments,
                                      info.resultFilter, reply, RPC_CALL_TIMEOUT) == RPC_SUCCESS
                                ? kCallDone
                                : kCallFailed)
                         : engine.callProcedure(client, info.procedure, info.argumentFilter,
                                                arguments, info.resultFilter, reply);
  if (result != kCallDone) {
    // Nobody reads a failed reply: release what decoding put into it.
    xdr::FreeDecoded(info.resultFilter, reply);
    std::memset(reply, 0, info.resultSize);
    return nullptr;
  }
  return reply;
}

}  // namespace kq
