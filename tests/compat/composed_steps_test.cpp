// Chains of steps run as one conversion (ComposedStep) against the same
// steps run one at a time: for every chain of the tables, on samples of the
// layout it starts from, both end under the same stub with the same
// refusal, and the records they send or hand back code to the same bytes.
// Both runs go through the runner, so a chain's scratch record, client
// string unwrapping and release are the ones a call meets (run under ASan).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compat/conversion_frame.h"
#include "compat/step_tables.h"
#include "compat_fixture.h"
#include "stubs/client_stubs.h"

namespace kq::compat {
namespace {

using test::Layout;
using test::Record;

constexpr uint32_t kSeeds = 24;

// What one run of a chain ends with.
struct Outcome {
  ClientStub stub;
  int32_t refusal;
  std::vector<uint8_t> bytes;

  bool operator==(const Outcome &) const = default;
};

// The steps of `row` to `chain.until` on a sample of the row's layout, with
// the steps told where the call ends (`last`) or one at a time (0).
Outcome RunSteps(SessionContext &session, const StepRow &row, const ComposedStep &chain,
                 uint32_t seed, int32_t last) {
  const StubInfo *source = FindStubByProcedure(row.procedure, row.stubVersion);
  const bool down = row.direction == Direction::kArguments;
  const wire::LayoutInfo &from = Layout(down ? source->argumentRecord : source->resultRecord);
  Record sample(from.size);
  from.sample(sample.get(), seed);
  CallContext context{source->stub, &session};
  context.lastStep = last;
  void *record = sample.get();
  if (down) {
    for (int32_t step = row.version; step >= chain.until; --step)
      record = ConvertArgumentsStep(step, context, record);
  } else {
    for (int32_t step = row.version; step <= chain.until && record != nullptr; ++step)
      record = ConvertResultStep(step, context, record);
  }
  Outcome outcome{context.currentStub, context.conversionError, {}};
  const StubInfo *reached = FindStubInfo(context.currentStub);
  if (context.conversionError == 0 && reached != nullptr) {
    const xdrproc_t filter = down ? reached->argumentFilter : reached->resultFilter;
    outcome.bytes = test::Encoded(filter, record);
    if (!down) xdr::FreeDecoded(filter, record);
  }
  if (down) ReleaseArgCopiesAfterCall(context.currentStub, record);
  // A request is the caller's; a reply left behind is empty or refused.
  xdr::FreeDecoded(down ? from.filter : source->resultFilter, sample.get());
  return outcome;
}

TEST(ComposedSteps, EveryChainEqualsItsStepsOneAtATime) {
  test::CurrentSessionScope scope(13);
  std::size_t count = 0;
  const StepRow *rows = StepRows(&count);
  const ComposedStep *chains = ComposedSteps(nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    const StepRow &row = rows[i];
    for (uint32_t c = row.firstComposed; c < row.firstComposed + row.composedCount; ++c) {
      const ComposedStep &chain = chains[c];
      ASSERT_EQ(FindComposedStep(row, chain.until), &chain);
      SCOPED_TRACE(testing::Message() << ConversionPrograms(nullptr)[chain.program].name
                                      << " to version " << int{chain.until});
      for (uint32_t seed = 0; seed < kSeeds; ++seed) {
        const Outcome alone = RunSteps(scope.session(), row, chain, seed, 0);
        const Outcome composed = RunSteps(scope.session(), row, chain, seed, chain.until);
        EXPECT_TRUE(composed == alone)
            << seed << ": refused " << composed.refusal << " against " << alone.refusal;
        if (composed.refusal != 0) continue;
        EXPECT_EQ(composed.stub, chain.target) << seed;
        EXPECT_FALSE(composed.bytes.empty()) << seed;
      }
    }
  }
}

// The active links of the oldest servers: a reply of version 7 goes up to
// version 20 in one conversion, a change down to version 7 in two (a union
// arm written by hand at step 13/12 ends the first chain).
TEST(ComposedSteps, ActiveLinksCrossTheVersionsInFewConversions) {
  struct Case {
    Direction direction;
    int32_t version;
    ClientStub stub;
    int32_t last;
    int32_t reached;
  };
  const Case cases[] = {
      {Direction::kResults, 8, kqgetactivelink_7, 20, 20},
      {Direction::kArguments, 14, kqsetactivelink_15, 7, 10},
      {Direction::kArguments, 9, kqsetactivelink_10, 7, 7},
      {Direction::kArguments, 11, kqgetactivelink_12, 7, 8},
  };
  for (const Case &c : cases) {
    const StepRow *row = FindStepRow(c.direction, c.version, *FindStubInfo(c.stub));
    ASSERT_NE(row, nullptr) << c.version;
    const ComposedStep *chain = FindComposedStep(*row, c.last);
    ASSERT_NE(chain, nullptr) << c.version;
    EXPECT_EQ(chain->until, c.reached) << c.version;
    EXPECT_EQ(FindComposedStep(*row, 0), nullptr) << c.version;
  }
}

}  // namespace
}  // namespace kq::compat
