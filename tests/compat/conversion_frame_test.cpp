// The conversion frame: scratch records and their reuse, refusals, and the
// steps that have no adapters yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "compat/conversion_frame.h"
#include "compat/data_type_checks.h"
#include "compat/step_runner.h"
#include "platform/rpc_runtime.h"
#include "session/core/session_context.h"
#include "stubs/client_stubs.h"
#include "support/counting_allocator.h"

namespace kq::compat {
namespace {

std::vector<int> released;
void NoteRelease(void *record, const void *) {
  released.push_back(*static_cast<int *>(record));
}
constexpr ScratchOwner kNoted{NoteRelease, nullptr};

TEST(ScratchRecords, OnePerProcedureStepAndDirectionClearedForEachUse) {
  SessionContext session;
  released.clear();
  auto *first =
      static_cast<int *>(ScratchRecord(session, {Direction::kArguments, 19, 36}, 64, kNoted));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first[0], 0);
  first[0] = 11;
  first[15] = 99;
  // The next use of the same record releases what the last one held.
  auto *again =
      static_cast<int *>(ScratchRecord(session, {Direction::kArguments, 19, 36}, 64, kNoted));
  EXPECT_EQ(again, first);
  EXPECT_EQ(released, std::vector<int>{11});
  EXPECT_EQ(again[15], 0);
  again[0] = 12;
  auto *reply =
      static_cast<int *>(ScratchRecord(session, {Direction::kResults, 19, 36}, 64, kNoted));
  EXPECT_NE(reply, first);
  reply[0] = 13;
  auto *other =
      static_cast<int *>(ScratchRecord(session, {Direction::kArguments, 19, 47}, 64, kNoted));
  EXPECT_NE(other, first);
  other[0] = 14;
  auto *lower =
      static_cast<int *>(ScratchRecord(session, {Direction::kArguments, 18, 36}, 64, kNoted));
  EXPECT_NE(lower, first);
  lower[0] = 15;
  // A key keeps its layout.
  EXPECT_EQ(ScratchRecord(session, {Direction::kArguments, 18, 36}, 128, kNoted), nullptr);
  ReleaseScratchRecords(session);
  std::sort(released.begin(), released.end());
  EXPECT_EQ(released, (std::vector<int>{11, 12, 13, 14, 15}));
  EXPECT_EQ(session.compatScratch, nullptr);
}

// A step that took over a record and cleared it says so; the record's next
// use then has nothing to release. Cleared in part, or not a scratch record
// at all, changes nothing.
TEST(ScratchRecords, ClearedRecordIsReusedWithoutRelease) {
  SessionContext session;
  released.clear();
  auto *record =
      static_cast<int *>(ScratchRecord(session, {Direction::kResults, 9, 36}, 64, kNoted));
  ASSERT_NE(record, nullptr);
  std::memset(record, 0, 64);
  ScratchRecordCleared(session, record, 64);
  int elsewhere = 5;
  ScratchRecordCleared(session, &elsewhere, sizeof elsewhere);
  auto *again =
      static_cast<int *>(ScratchRecord(session, {Direction::kResults, 9, 36}, 64, kNoted));
  EXPECT_EQ(again, record);
  EXPECT_TRUE(released.empty());
  again[0] = 21;
  again[15] = 22;
  ScratchRecordCleared(session, again, 32);  // the tail still holds 22
  again = static_cast<int *>(ScratchRecord(session, {Direction::kResults, 9, 36}, 64, kNoted));
  EXPECT_EQ(released, std::vector<int>{21});
  EXPECT_EQ(again[15], 0);
  again[0] = 23;
  ReleaseScratchRecords(session);
  EXPECT_EQ(released, (std::vector<int>{21, 23}));
}

// A converted reply the caller released is not released again when its
// record is next used, and comes back zero; a request record, or a record
// that is no scratch record, is left to its own release.
TEST(ScratchRecords, AReleasedConvertedReplyIsNotReleasedAgain) {
  SessionContext session;
  released.clear();
  auto *reply =
      static_cast<int *>(ScratchRecord(session, {Direction::kResults, 12, 36}, 64, kNoted));
  auto *request =
      static_cast<int *>(ScratchRecord(session, {Direction::kArguments, 12, 36}, 64, kNoted));
  ASSERT_NE(reply, nullptr);
  ASSERT_NE(request, nullptr);
  reply[0] = 31;
  reply[15] = 32;  // a member the caller's release leaves, such as a count
  request[0] = 33;
  ConvertedReplyReleased(session, reply, 64);
  ConvertedReplyReleased(session, request, 64);
  int elsewhere = 5;
  ConvertedReplyReleased(session, &elsewhere, sizeof elsewhere);
  EXPECT_EQ(elsewhere, 5);
  auto *again =
      static_cast<int *>(ScratchRecord(session, {Direction::kResults, 12, 36}, 64, kNoted));
  EXPECT_EQ(again, reply);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(again[15], 0);
  ScratchRecord(session, {Direction::kArguments, 12, 36}, 64, kNoted);
  EXPECT_EQ(released, std::vector<int>{33});
  ReleaseScratchRecords(session);
}

TEST(ScratchRecords, NoMemoryGivesNoRecord) {
  SessionContext session;
  test::CountingAllocatorScope scope;
  scope.FailAllocation(0);
  EXPECT_EQ(ScratchRecord(session, {Direction::kArguments, 19, 36}, 64, {}), nullptr);
  EXPECT_EQ(session.compatScratch, nullptr);
}

// Scratch records are wiped before their memory goes back: a request record
// of an older layout holds the password form that layout reads.
std::map<void *, std::size_t> blockSizes;
bool secretReleased = false;
void *NoteBlock(uint32_t size) {
  void *block = std::malloc(size);
  if (block != nullptr) blockSizes[block] = size;
  return block;
}
void ReleaseLookingForSecret(void *block) {
  const auto *bytes = static_cast<const char *>(block);
  const char secret[] = "scrambled pw";
  if (std::search(bytes, bytes + blockSizes[block], secret, secret + sizeof secret - 1) !=
      bytes + blockSizes[block])
    secretReleased = true;
  blockSizes.erase(block);
  std::free(block);
}

TEST(ScratchRecords, ReleasedRecordsKeepNoPassword) {
  SessionContext session;
  rpc::RuntimeContext *previous = rpc::CurrentRuntimeContext();
  rpc::RuntimeContext *context =
      rpc::CreateRuntimeContext(nullptr, NoteBlock, ReleaseLookingForSecret);
  ASSERT_NE(context, nullptr);
  rpc::MakeRuntimeContextCurrent(context);
  secretReleased = false;
  auto *record =
      static_cast<char *>(ScratchRecord(session, {Direction::kArguments, 19, 36}, 64, {}));
  ASSERT_NE(record, nullptr);
  std::memcpy(record + 8, "scrambled pw", 12);
  ReleaseScratchRecords(session);
  rpc::DestroyRuntimeContext(context);
  rpc::MakeRuntimeContextCurrent(previous);
  EXPECT_FALSE(secretReleased);
}

TEST(ConversionFrame, RefusalLeavesTheErrorStubAndItsNumber) {
  SessionContext session;
  CallContext context{kqgetentry_12, &session};
  EXPECT_EQ(SetConversionError(context, 288), &context.conversionError);
  EXPECT_EQ(context.currentStub, ConversionErrorStub);
  EXPECT_EQ(context.conversionError, 288);
  // A refused call passes every later step untouched.
  int record = 0;
  for (int32_t version = 10; version >= 7; --version)
    EXPECT_EQ(ConvertArgumentsStep(version, context, &record), &record);
  EXPECT_EQ(context.currentStub, ConversionErrorStub);
  // No session: nothing changes and no record comes back.
  CallContext without{kqgetserverinfo_20, nullptr};
  EXPECT_EQ(ConvertArgumentsStep(19, without, &record), nullptr);
  EXPECT_EQ(ConvertResultStep(20, without, &record), nullptr);
  EXPECT_EQ(without.currentStub, kqgetserverinfo_20);
}

// Steps without a table or adapters map the stub where both versions code
// the same records, refuse a request whose records change there (the older
// server would misread them) and leave every other call as it is.
TEST(ConversionFrame, StepsWithoutAdaptersMapIdenticalRecordsOnly) {
  SessionContext session;
  struct Case {
    const char *what;
    ClientStub stub;
    int32_t step;
    bool arguments;
    ClientStub expected;
  };
  const Case cases[] = {
      {"same records down", kqverifyuser_8, 7, true, kqverifyuser_7},
      {"records that change are refused", kqgetentry_8, 7, true, ConversionErrorStub},
      {"stub of another version", kqgetentry_20, 7, true, kqgetentry_20},
      {"same records up", kqverifyuser_7, 8, false, kqverifyuser_8},
      {"changed records up stay", kqgetentry_7, 8, false, kqgetentry_7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CallContext context{c.stub, &session};
    int record = 0;
    // Every step has its table now: the mapping is asked for directly.
    void *out =
        c.arguments ? MapArguments(c.step, context, &record) : MapResult(c.step, context, &record);
    EXPECT_EQ(context.currentStub, c.expected);
    if (c.expected == ConversionErrorStub) {
      EXPECT_EQ(out, &context.conversionError);
      EXPECT_EQ(context.conversionError, 288);
    } else {
      EXPECT_EQ(out, &record);
    }
  }
}

}  // namespace
}  // namespace kq::compat

namespace kq::compat {
namespace {

// The value data types that the oldest versions know.
TEST(DataTypeChecks, VersionsSevenAndEight) {
  for (uint32_t type : {11u, 15u, 37u}) EXPECT_TRUE(IsDataTypeKnownToV8(type)) << type;
  for (uint32_t type : {12u, 14u}) EXPECT_FALSE(IsDataTypeKnownToV8(type)) << type;
  for (uint32_t type : {12u, 13u, 14u, 37u, 42u, 43u}) EXPECT_FALSE(IsDataTypeKnownToV7(type));
  for (uint32_t type : {0u, 11u, 40u, 41u}) EXPECT_TRUE(IsDataTypeKnownToV7(type)) << type;

  KQFieldValueStruct items[3] = {};
  items[0].value.dataType = KQ_DATA_TYPE_CHAR;
  items[1].value.dataType = KQ_DATA_TYPE_INTEGER;
  items[2].value.dataType = KQ_DATA_TYPE_VIEW;
  const KQFieldValueList empty{0, nullptr};
  const KQFieldValueList list{3, items};
  EXPECT_TRUE(AreFieldValuesKnownToV7(nullptr));
  EXPECT_TRUE(AreFieldValuesKnownToV7(&empty));
  EXPECT_FALSE(AreFieldValuesKnownToV7(&list));
  EXPECT_TRUE(AreFieldValuesKnownToV8(&list));
}

// A check row maps the call when the check passes and refuses it with the
// check's status otherwise.
int RefuseCurrency(const void *record) {
  const auto *values = static_cast<const KQFieldValueList *>(record);
  return AreFieldValuesKnownToV8(values) ? 0 : 283;
}

TEST(ConversionFrame, CheckRowsMapOrRefuse) {
  SessionContext session;
  const StepRow row{Direction::kArguments,
                    8,
                    9,
                    RowAction::kCheck,
                    1,
                    0,
                    0,
                    kqgetentry_8,
                    RefuseCurrency,
                    false,
                    nullptr,
                    0,
                    0};
  KQFieldValueStruct item{};
  KQFieldValueList values{1, &item};
  CallContext passing{kqgetentry_9, &session};
  EXPECT_EQ(ApplyArgumentRow(row, 8, passing, &values), &values);
  EXPECT_EQ(passing.currentStub, kqgetentry_8);
  item.value.dataType = KQ_DATA_TYPE_CURRENCY;
  CallContext refused{kqgetentry_9, &session};
  EXPECT_EQ(ApplyArgumentRow(row, 8, refused, &values), &refused.conversionError);
  EXPECT_EQ(refused.currentStub, ConversionErrorStub);
  EXPECT_EQ(refused.conversionError, 283);
}

}  // namespace
}  // namespace kq::compat
