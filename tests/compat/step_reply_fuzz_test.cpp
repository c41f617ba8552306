// Older servers' replies through the step tables, replayed through the fuzz
// target's own entry point (tests/fuzz/fuzz_inputs.h): every reply the
// tables convert, as a server of its version sends it, cut short and with
// its words corrupted. Each input must convert or fail cleanly (ASan checks
// the rest) without holding more memory than its budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fuzz/fuzz_inputs.h"

namespace {

using kq::fuzz::AllocationBudget;
using kq::fuzz::AllocationMeter;
using kq::fuzz::ConvertedReplyRows;
using kq::fuzz::StepReplyInput;
using kq::fuzz::StepReplyInputOf;

constexpr uint8_t kRecordStream = 0x80;

// The sample reply of a row in its older layout, as a server sends it.
std::vector<uint8_t> SampleReply(size_t row, uint32_t seed) {
  const kq::compat::StepRow &step = *ConvertedReplyRows()[row];
  const kq::StubInfo *stub = kq::FindStubByProcedure(step.procedure, step.stubVersion);
  const kq::wire::LayoutInfo *layout = kq::wire::FindLayout(stub->resultRecord);
  kq::test::FakeWireSession session(65, 65, step.stubVersion);
  kq::fuzz::Record record(layout->size);
  layout->sample(record.get(), seed);
  std::vector<uint8_t> bytes;
  EXPECT_TRUE(kq::test::Encode(layout->filter, record.get(), bytes)) << stub->name;
  kq::xdr::FreeDecoded(layout->filter, record.get());
  return bytes;
}

int Replay(const std::vector<uint8_t> &input) {
  AllocationMeter meter;
  const int status = StepReplyInput(input.data(), input.size());
  EXPECT_LE(meter.peak(), AllocationBudget(input.size()));
  return status;
}

TEST(StepReplies, EveryConvertedReplyComesUp) {
  const size_t rows = ConvertedReplyRows().size();
  ASSERT_GT(rows, 20u);
  for (size_t row = 0; row < rows; ++row)
    for (uint32_t seed = 0; seed < 4; ++seed) {
      const std::vector<uint8_t> bytes = SampleReply(row, seed);
      for (uint8_t stream : {uint8_t{0}, kRecordStream})
        EXPECT_EQ(Replay(StepReplyInputOf(row, static_cast<uint8_t>(seed | stream), bytes)), 0)
            << row << " " << seed;
    }
}

// The inputs reach the replies of the oldest servers: every version from 7
// to 10 has replies that the steps convert.
TEST(StepReplies, RepliesOfVersions7To10AreInputs) {
  for (int version = 7; version <= 10; ++version) {
    bool found = false;
    for (const kq::compat::StepRow *row : ConvertedReplyRows())
      found = found || row->stubVersion == version;
    EXPECT_TRUE(found) << version;
  }
}

TEST(StepReplies, CutAndCorruptedRepliesFailCleanly) {
  const size_t rows = ConvertedReplyRows().size();
  for (size_t row = 0; row < rows; ++row) {
    const std::vector<uint8_t> bytes = SampleReply(row, 1);
    // About thirty cuts spread over the reply, and the last few words.
    const size_t stride = (bytes.size() / 4 / 30 + 1) * 4;
    for (size_t length = 0; length < bytes.size();
         length += length + 16 >= bytes.size() ? 4 : stride) {
      const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
      EXPECT_EQ(Replay(StepReplyInputOf(row, 0, cut)), -1) << row << " " << length;
    }
    for (size_t word = 0; word + 4 <= bytes.size(); word += stride) {
      std::vector<uint8_t> corrupted = bytes;
      for (size_t i = 0; i < 4; ++i) corrupted[word + i] = 0xFF;
      Replay(StepReplyInputOf(row, kRecordStream, corrupted));
    }
  }
}

}  // namespace
