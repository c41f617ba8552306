// Memory running out at each allocation of a conversion between versions 8
// and 7, for every row of that step that builds memory of its own (requests
// down, replies up), on sample records of the row's layouts: the conversion
// ends with a status, the caller's request is exactly as it was (its
// encoding before and after), and nothing stays allocated once the records
// are released.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "compat/conversion_frame.h"
#include "compat/step_runner.h"
#include "compat/step_tables.h"
#include "compat_fixture.h"
#include "platform/message_numbers.h"
#include "support/counting_allocator.h"

namespace kq::compat {
namespace {

using test::Layout;
using test::Record;

constexpr int32_t kOldest = 7;
// Samples of a few shapes: different union arms and list lengths.
constexpr uint32_t kSeeds[] = {1, 5, 11};

bool BuildsMemory(const StepRow &row) {
  return row.action == RowAction::kConvert || row.action == RowAction::kRecode ||
         row.action == RowAction::kRewrite;
}

// The rows of the step between versions 8 and 7 that build memory.
std::vector<const StepRow *> OldestStepRows() {
  std::vector<const StepRow *> found;
  std::size_t count = 0;
  const StepRow *rows = StepRows(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const StepRow &row = rows[i];
    const bool down = row.direction == Direction::kArguments && row.version == kOldest;
    const bool up = row.direction == Direction::kResults && row.version == kOldest + 1;
    if ((down || up) && BuildsMemory(row)) found.push_back(&row);
  }
  return found;
}

// The statuses a conversion may end with when memory runs out.
bool IsMemoryStatus(int32_t status) {
  return status == KQ_ERROR_OUT_OF_MEMORY || status == KQ_ERROR_NO_MEMORY;
}

// One conversion of a sample, with the allocation `failing` (counted from
// the conversion's start) failing when one is given. Returns the status the
// call is refused with (0 when it goes on); *reached tells whether the
// conversion came to the failing allocation.
int32_t Convert(const StepRow &row, uint32_t seed, std::optional<std::size_t> failing,
                bool *reached) {
  const StubInfo *source = FindStubByProcedure(row.procedure, row.stubVersion);
  const bool request = row.direction == Direction::kArguments;
  const wire::LayoutInfo &from = Layout(request ? source->argumentRecord : source->resultRecord);
  test::CurrentSessionScope scope(kOldest);
  test::CountingAllocatorScope counting;
  Record record(from.size);
  from.sample(record.get(), seed);
  const std::vector<uint8_t> snapshot = test::Encoded(from.filter, record.get());
  const std::size_t made = counting.allocations();
  if (failing) counting.FailAllocation(*failing);
  CallContext context{source->stub, &scope.session()};
  void *result = request ? ApplyArgumentRow(row, kOldest, context, record.get())
                         : RunResultStep(kOldest + 1, context, record.get());
  *reached = failing && counting.allocations() > made + *failing;
  const bool refused = context.currentStub == ConversionErrorStub;
  if (request) {
    if (!refused) ReleaseArgCopiesAfterCall(context.currentStub, result);
    EXPECT_EQ(test::Encoded(from.filter, record.get()), snapshot) << "the caller's request changed";
    xdr::FreeDecoded(from.filter, record.get());
  } else if (!refused) {
    // The converted reply holds all the older one held, as the caller
    // receives it.
    xdr::FreeDecoded(FindStubInfo(context.currentStub)->resultFilter, result);
  }
  ReleaseScratchRecords(scope.session());
  EXPECT_EQ(counting.live(), 0u) << "left allocated";
  return refused ? context.conversionError : 0;
}

TEST(OldestStepMemory, EveryFailedAllocationLeavesTheCallersRecordsAsTheyWere) {
  const std::vector<const StepRow *> rows = OldestStepRows();
  ASSERT_FALSE(rows.empty());
  for (const StepRow *row : rows) {
    SCOPED_TRACE(testing::Message() << FindStubByProcedure(row->procedure, row->stubVersion)->name
                                    << (row->direction == Direction::kArguments ? " down" : " up"));
    for (uint32_t seed : kSeeds) {
      SCOPED_TRACE(testing::Message() << "seed " << seed);
      bool reached = false;
      // A sample the step refuses as it stands (a name too long for
      // version 7) is refused the same way whenever memory lasts.
      const int32_t whole = Convert(*row, seed, std::nullopt, &reached);
      for (std::size_t failing = 0;; ++failing) {
        const int32_t status = Convert(*row, seed, failing, &reached);
        if (!reached) {
          EXPECT_EQ(status, whole) << failing;
          break;
        }
        EXPECT_TRUE(status == whole || IsMemoryStatus(status)) << failing << ": " << status;
        if (HasFailure()) return;
      }
    }
  }
}

}  // namespace
}  // namespace kq::compat
