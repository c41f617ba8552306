// The reply budget: what decoding may allocate against the bytes that
// arrived, what a reply may bring, and where it is charged. The record
// stream and memory decodes are held to it by every layout's filter alike.
#include "platform/reply_budget.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fuzz/reply_records_inputs.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "support/counting_allocator.h"
#include "support/hostile_replies.h"
#include "wire/wire_filters.h"

namespace kq::rpc {
namespace {

constexpr uint64_t kAllowance = limits::kReplyMemoryAllowance;
constexpr uint64_t kPerByte = limits::kReplyMemoryPerByte;

TEST(ReplyBudget, SixtyFourBytesForEachByteReceivedAndTheAllowance) {
  struct Step {
    uint64_t receive;  // bytes arriving before the charge
    uint64_t charge;
    bool granted;
  };
  const struct {
    const char *name;
    uint64_t limit;
    std::vector<Step> steps;
    ReplyBudget::Excess excess;
  } cases[] = {
      {"the allowance before any byte", 1000, {{0, kAllowance, true}}, ReplyBudget::Excess::kNone},
      {"a byte past the allowance",
       1000,
       {{0, kAllowance, true}, {0, 1, false}},
       ReplyBudget::Excess::kMemory},
      {"what arrived raises it",
       1 << 20,
       {{0, kAllowance, true}, {1 << 20, kPerByte << 20, true}, {0, 1, false}},
       ReplyBudget::Excess::kMemory},
      {"over stays over, whatever arrives later",
       1 << 20,
       {{0, kAllowance + 1, false}, {1 << 20, 1, false}},
       ReplyBudget::Excess::kMemory},
      {"bytes past the reply limit",
       100,
       {{100, 1, true}, {1, 1, false}},
       ReplyBudget::Excess::kReplyBytes},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ReplyBudget budget(c.limit);
    for (const Step &step : c.steps) {
      budget.Receive(step.receive);
      EXPECT_EQ(budget.Charge(step.charge), step.granted);
    }
    EXPECT_EQ(budget.excess(), c.excess);
  }
}

TEST(ReplyBudget, OnlyAllocationsWhileDecodingAreCharged) {
  ReplyBudget outer;
  ReplyBudget inner;
  {
    ScopedReplyBudget current(outer);
    EXPECT_EQ(CurrentReplyBudget(), &outer);
    {
      ScopedReplyBudget nested(inner);
      EXPECT_EQ(CurrentReplyBudget(), &inner);
    }
    EXPECT_EQ(CurrentReplyBudget(), &outer);
    Release(Allocate(100));  // encoding a request, say
    EXPECT_EQ(outer.charged(), 0u);
    {
      DecodeCharging charging(outer);
      Release(AllocateZeroed(100));
      Release(Allocate(28));
      // Refused past the budget, and the refusal is the allocation's.
      EXPECT_EQ(Allocate(kAllowance), nullptr);
    }
    EXPECT_EQ(outer.charged(), 128u);
    EXPECT_EQ(outer.excess(), ReplyBudget::Excess::kMemory);
    void *after = Allocate(kAllowance);
    EXPECT_NE(after, nullptr) << "charging ended with its scope";
    Release(after);
  }
  EXPECT_EQ(CurrentReplyBudget(), nullptr);
}

// Elements of four bytes on the wire that are a compound schema (over 2 KiB)
// in memory: decoding them from memory is refused when the array is
// allocated, and nothing decoded is left behind.
TEST(ReplyBudget, ManySmallElementsOfLargeRecordsAreRefusedAtOnce) {
  const uint32_t elements = (1 << 20) / 4;
  std::vector<uint8_t> bytes(4 + size_t{4} * elements, 0);
  const uint32_t count = htonl(elements);
  std::memcpy(bytes.data(), &count, 4);
  const auto filter = reinterpret_cast<xdrproc_t>(xdr_KQCompoundSchemaList);
  for (bool outer : {false, true}) {
    SCOPED_TRACE(outer ? "under the call's budget" : "under a budget of its own");
    test::CountingAllocatorScope allocations;
    ReplyBudget call;
    call.Receive(bytes.size());
    std::optional<ScopedReplyBudget> current;
    if (outer) current.emplace(call);
    KQCompoundSchemaList list{};
    EXPECT_FALSE(
        xdr::DecodeBuffer(filter, &list, bytes.data(), static_cast<uint32_t>(bytes.size())));
    xdr::FreeDecoded(filter, &list);
    EXPECT_EQ(allocations.live(), 0u);
    EXPECT_LE(allocations.largest(), kPerByte * bytes.size() + kAllowance);
    if (outer) {
      EXPECT_EQ(call.excess(), ReplyBudget::Excess::kMemory);
    }
  }
}

// The same elements, and a reply longer than its limit, on the record stream
// of a connection: the reply is given up while it is still arriving.
TEST(ReplyBudget, RecordStreamsAreGivenUpWhileTheReplyArrives) {
  const wire::LayoutInfo *schemas = wire::FindLayout("KQCompoundSchemaList");
  ASSERT_NE(schemas, nullptr);
  const size_t layout = static_cast<size_t>(schemas - wire::kLayouts);
  const struct {
    const char *name;
    uint8_t limitFlags;
    uint32_t elements;
    clnt_stat status;
    ReplyBudget::Excess excess;
  } cases[] = {
      {"a list that fits", 0, 100, RPC_SUCCESS, ReplyBudget::Excess::kNone},
      {"4-byte elements of large records", 0, 16000, RPC_CANTDECODERES,
       ReplyBudget::Excess::kMemory},
      {"a reply past a 4 KiB limit", 2, 2000, RPC_CANTDECODERES, ReplyBudget::Excess::kReplyBytes},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t results = 4 + 4 * c.elements;
    std::vector<uint8_t> input{static_cast<uint8_t>(c.limitFlags | fuzz::kReplyPutXid),
                               static_cast<uint8_t>(layout >> 8), static_cast<uint8_t>(layout), 0};
    for (uint32_t word : {0x80000000u | (24 + results), 0u, uint32_t{REPLY}, uint32_t{MSG_ACCEPTED},
                          0u, 0u, uint32_t{SUCCESS}, c.elements})
      test::PutWord(input, word);
    input.resize(input.size() + size_t{4} * c.elements, 0);
    const fuzz::ReplyRecordsOutcome outcome = fuzz::ReplyRecordsInput(input.data(), input.size());
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.budget.excess(), c.excess);
    if (c.excess == ReplyBudget::Excess::kMemory) {
      EXPECT_LT(outcome.budget.received(), results) << "given up before the reply's end";
    }
  }
}

}  // namespace
}  // namespace kq::rpc
