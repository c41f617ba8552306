// The step tables as a whole: every stub has one row at each step it
// crosses, the number of procedures each step maps, converts and refuses,
// and every conversion program runs on sample records of its layouts and
// releases what it made (run under ASan), also when memory runs out.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "compat/conversion_program.h"
#include "compat/step_tables.h"
#include "compat_fixture.h"
#include "platform/message_numbers.h"
#include "support/counting_allocator.h"

namespace kq::compat {
namespace {

using test::Layout;
using test::Record;

// The stub a row matches and the stub it leads to.
const StubInfo *SourceStub(const StepRow &row) {
  return FindStubByProcedure(row.procedure, row.stubVersion);
}
const StubInfo *TargetStub(const StepRow &row) {
  return FindStubByProcedure(row.procedure, row.version);
}

auto Key(const StepRow &row) {
  return std::tuple(static_cast<int>(row.direction), SourceStub(row)->slot, row.version);
}

const char *RecordOf(const StubInfo *stub, Direction direction) {
  return direction == Direction::kArguments ? stub->argumentRecord : stub->resultRecord;
}

// The oldest version the step tables lead down to.
constexpr int kOldestTable = 7;

TEST(StepTables, EveryStubHasOneRowAtEachStepItCrosses) {
  std::size_t rowCount = 0;
  const StepRow *rows = StepRows(&rowCount);
  for (std::size_t i = 0; i < rowCount; ++i) {
    ASSERT_NE(SourceStub(rows[i]), nullptr) << rows[i].procedure;
    if (i > 0) {
      EXPECT_LT(Key(rows[i - 1]), Key(rows[i])) << "rows out of order or twice";
    }
    EXPECT_EQ(FindStepRow(rows[i].direction, rows[i].version, *SourceStub(rows[i])), &rows[i]);
    if (rows[i].action == RowAction::kKeep) {
      EXPECT_EQ(rows[i].target, nullptr);
    } else if (rows[i].action == RowAction::kEmulate) {
      // A stand-in whose reply goes up as the source version's.
      const Emulation *emulation = FindEmulation(rows[i].target);
      ASSERT_NE(emulation, nullptr) << rows[i].procedure;
      EXPECT_EQ(emulation->procedure, rows[i].procedure);
      EXPECT_EQ(emulation->version, rows[i].stubVersion);
      EXPECT_EQ(emulation->target, SourceStub(rows[i])->stub);
      EXPECT_EQ(TargetStub(rows[i]), nullptr);
    } else if (rows[i].action != RowAction::kRefuse) {
      EXPECT_EQ(rows[i].target, TargetStub(rows[i])->stub);
    }
  }
  std::size_t stubCount = 0;
  const StubInfo *stubs = StubTable(&stubCount);
  for (std::size_t i = 0; i < stubCount; ++i) {
    const StubInfo &stub = stubs[i];
    SCOPED_TRACE(stub.name);
    if (stub.version >= kOldestTable + 1) {
      EXPECT_NE(FindStepRow(Direction::kArguments, stub.version - 1, stub), nullptr);
    }
    // Procedures that a newer version dropped have no step up.
    if (stub.version >= kOldestTable && stub.version <= 19 &&
        FindStubByProcedure(stub.procedure, stub.version + 1) != nullptr) {
      EXPECT_NE(FindStepRow(Direction::kResults, stub.version + 1, stub), nullptr);
    }
  }
  EXPECT_TRUE(StepHasTable(Direction::kArguments, kOldestTable));
  EXPECT_FALSE(StepHasTable(Direction::kArguments, kOldestTable - 1));
  EXPECT_TRUE(StepHasTable(Direction::kResults, kOldestTable + 1));
  EXPECT_FALSE(StepHasTable(Direction::kResults, kOldestTable));
}

// Mapped counts the procedures whose records go on with the adjacent stub,
// including those whose older layout is a record of its own that leaves
// members out (recoded); refused counts the procedures the older version
// lacks and, at step 12, the version-11 stubs of a rerun; kept counts the
// replies that keep their older layout and stub.
TEST(StepTables, ProceduresMappedConvertedAndRefusedPerStep) {
  struct Figures {
    Direction direction;
    int version;
    int mapped;
    int converted;
    int refused;
    int kept = 0;
  };
  const Figures figures[] = {
      {Direction::kArguments, 19, 181, 2, 0},
      {Direction::kArguments, 18, 182, 1, 0},
      {Direction::kArguments, 17, 180, 3, 0},
      {Direction::kArguments, 16, 169, 12, 2},
      {Direction::kArguments, 15, 168, 13, 0},
      {Direction::kArguments, 14, 165, 2, 14},
      {Direction::kArguments, 13, 130, 8, 29},
      {Direction::kArguments, 12, 129, 6, 12},
      // The control record changes: every procedure that carries one is
      // converted, and the user and group calls for their names.
      {Direction::kArguments, 11, 1, 119, 15},
      {Direction::kArguments, 10, 5, 114, 1},
      // Version 9 takes the authentication text alone; the records of
      // actions, menus, mappings, limits and indexes change, and the group
      // list's password takes the scrambled form.
      {Direction::kArguments, 9, 84, 25, 10},
      // Version 8 lacks the XML entry calls; signals lose their arguments.
      {Direction::kArguments, 8, 102, 5, 5},
      // Version 7 lacks 24 procedures, one of which (the form list with
      // aliases) the client serves; the requests that name an object are
      // checked rows (its name must fit), the SQL and process texts are
      // rewritten, and the definitions' records are converted.
      {Direction::kArguments, 7, 22, 28, 23},
      {Direction::kResults, 20, 180, 3, 0},
      {Direction::kResults, 19, 183, 0, 0},
      // The client-managed transaction's reply changes its layout here too.
      {Direction::kResults, 18, 180, 3, 0},
      {Direction::kResults, 17, 179, 2, 0},
      {Direction::kResults, 16, 179, 2, 0},
      {Direction::kResults, 15, 158, 9, 0},
      {Direction::kResults, 14, 131, 7, 0},
      {Direction::kResults, 13, 131, 4, 0},
      {Direction::kResults, 12, 0, 115, 0, 5},
      {Direction::kResults, 11, 0, 114, 0, 5},
      // The list with fields keeps its structured layout.
      {Direction::kResults, 10, 87, 17, 0, 6},
      {Direction::kResults, 9, 107, 4, 0},
      {Direction::kResults, 8, 69, 18, 0},
  };
  std::size_t count = 0;
  const StepRow *rows = StepRows(&count);
  for (const Figures &f : figures) {
    int mapped = 0, converted = 0, refused = 0, kept = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (rows[i].direction != f.direction || rows[i].version != f.version) continue;
      switch (rows[i].action) {
        case RowAction::kMap:
        case RowAction::kRecode:
          ++mapped;
          break;
        case RowAction::kConvert:
          ++converted;
          break;
        case RowAction::kRefuse:
          ++refused;
          EXPECT_EQ(rows[i].status, KQ_ERROR_NOT_SUPPORTED_BY_SERVER);
          break;
        case RowAction::kKeep:
        case RowAction::kKeepStructured:
          ++kept;
          break;
        case RowAction::kCheck:
        case RowAction::kRewrite:
        case RowAction::kEmulate:
          break;
      }
    }
    SCOPED_TRACE(testing::Message()
                 << (f.direction == Direction::kArguments ? "down to " : "up to ") << f.version);
    EXPECT_EQ(mapped, f.mapped);
    EXPECT_EQ(converted, f.converted);
    EXPECT_EQ(refused, f.refused);
    EXPECT_EQ(kept, f.kept);
  }
}

// Mapped records are read in the adjacent layout as they stand; converted
// ones are written into records of exactly the adjacent layout's size.
TEST(StepTables, RowsFitTheRecordsOfTheirStubs) {
  std::size_t count = 0;
  const StepRow *rows = StepRows(&count);
  const ConversionProgram *programs = ConversionPrograms(nullptr);
  for (std::size_t i = 0; i < count; ++i) {
    const StepRow &row = rows[i];
    if (row.action == RowAction::kRefuse || row.action == RowAction::kKeep ||
        row.action == RowAction::kKeepStructured || row.action == RowAction::kEmulate)
      continue;
    const StubInfo *source = SourceStub(row);
    const StubInfo *target = TargetStub(row);
    ASSERT_NE(target, nullptr) << row.procedure;
    const char *from = RecordOf(source, row.direction);
    const char *to = RecordOf(target, row.direction);
    SCOPED_TRACE(testing::Message() << source->name << " to " << target->name);
    if (row.action == RowAction::kMap || row.action == RowAction::kCheck) {
      EXPECT_EQ(Layout(from).size, Layout(to).size);
      continue;
    }
    EXPECT_EQ(programs[row.program].sourceSize, Layout(from).size);
    EXPECT_EQ(programs[row.program].targetSize, Layout(to).size);
    EXPECT_EQ(std::string(programs[row.program].name), std::string(from) + ">" + to);
  }
}

// Enough seeds to reach every arm of the unions the samples hold.
constexpr uint32_t kSeeds = 24;

// Every converted row on samples of its source layout: a request converts
// (or is refused for a tag the older layout cannot carry), encodes in the
// older layout as the same conversion into wholly cleared items does, and
// releases what the conversion made without touching the caller's record; a
// reply converts, encodes and decodes alike in the newer layout, and the two
// records together release everything once.
TEST(StepTables, EveryConversionRunsOnSampleRecords) {
  test::CurrentSessionScope scope(17);
  std::size_t count = 0;
  const StepRow *rows = StepRows(&count);
  for (std::size_t i = 0; i < count; ++i) {
    const StepRow &row = rows[i];
    if (row.action != RowAction::kConvert && row.action != RowAction::kRecode) continue;
    const StubInfo *sourceStub = SourceStub(row);
    const StubInfo *targetStub = TargetStub(row);
    const wire::LayoutInfo &from = Layout(RecordOf(sourceStub, row.direction));
    const wire::LayoutInfo &to = Layout(RecordOf(targetStub, row.direction));
    SCOPED_TRACE(testing::Message() << sourceStub->name << " to " << targetStub->name);
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      Record source(from.size);
      from.sample(source.get(), seed);
      const std::vector<uint8_t> before = test::Encoded(from.filter, source.get());
      Record target(to.size);
      if (row.direction == Direction::kArguments) {
        const int status = ConvertRequest(row.program, source.get(), target.get());
        Record whole(to.size);
        EXPECT_EQ(Convert(row.program, source.get(), whole.get()), status) << seed;
        if (status == 0) {
          const std::vector<uint8_t> bytes = test::Encoded(to.filter, target.get());
          EXPECT_FALSE(bytes.empty()) << seed;
          EXPECT_EQ(bytes, test::Encoded(to.filter, whole.get())) << seed;
        } else if (status != KQ_ERROR_BAD_ENUM_LIMIT_KIND) {  // enumerations version 7 lacks
          EXPECT_EQ(status, KQ_ERROR_NOT_SUPPORTED_BY_SERVER) << seed;
        }
        ReleaseConverted(row.program, target.get());
        ReleaseConverted(row.program, whole.get());
        EXPECT_EQ(test::Encoded(from.filter, source.get()), before) << seed;
        xdr::FreeDecoded(from.filter, source.get());
        continue;
      }
      const int status = Convert(row.program, source.get(), target.get());
      ASSERT_EQ(status, 0) << seed;
      ReleaseTakenOver(row.program, source.get());
      const std::vector<uint8_t> bytes = test::Encoded(to.filter, target.get());
      ASSERT_FALSE(bytes.empty()) << seed;
      Record decoded(to.size);
      xdr::MemoryStream stream(const_cast<uint8_t *>(bytes.data()),
                               static_cast<uint32_t>(bytes.size()), XDR_DECODE);
      EXPECT_TRUE(to.filter(stream.get(), decoded.get(), 0)) << seed;
      EXPECT_EQ(test::Encoded(to.filter, decoded.get()), bytes) << seed;
      xdr::FreeDecoded(to.filter, decoded.get());
      xdr::FreeDecoded(to.filter, target.get());
    }
  }
}

// Memory running out at any allocation of a conversion ends it with 300 and
// leaves nothing behind once the target's own parts and the source are
// released; the deepest request and reply conversions stand for the rest.
TEST(StepTables, EveryAllocationFailureIsReleasedCleanly) {
  test::CurrentSessionScope scope(13);
  struct Case {
    const char *from;
    const char *to;
    bool reply;
    uint32_t seed = 5;  // a sample the conversion takes
  };
  const Case cases[] = {
      {"GetListEntryWithMultiSchemaFieldsArgs", "GetListEntryWithMultiSchemaFieldsArgsV14", false},
      {"GetMultipleActiveLinksResultV12", "GetMultipleActiveLinksResultV13", true},
      {"GetMultipleSchemasResultV14", "GetMultipleSchemasResult", true},
      // Version 7's workflow: name lists by hand, qualifiers and actions.
      {"SetFilterArgsV8", "SetFilterArgsV7", false, 8},
      {"CreateActiveLinkArgsV8", "CreateActiveLinkArgsV7", false, 47},
      {"GetFilterResultV7", "GetFilterResultV8", true, 17},
      // Chains of steps run as one (the control records through 11 at once).
      {"GetActiveLinkResultV7", "GetActiveLinkResult", true},
      {"SetActiveLinkArgsV10", "SetActiveLinkArgsV7", false, 60},
      // A sample without a service action, whose warning text goes out empty
      // when memory runs out.
      {"SetActiveLinkArgs", "SetActiveLinkArgsV10", false, 8},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + ">" + c.to);
    const uint16_t program = test::ProgramNamed(std::string(c.from) + ">" + c.to);
    const wire::LayoutInfo &from = Layout(c.from);
    const wire::LayoutInfo &to = Layout(c.to);
    for (std::size_t failing = 0;; ++failing) {
      test::CountingAllocatorScope counting;
      Record source(from.size);
      from.sample(source.get(), c.seed);
      const std::size_t made = counting.allocations();
      counting.FailAllocation(failing);
      Record target(to.size);
      const int status = c.reply ? Convert(program, source.get(), target.get())
                                 : ConvertRequest(program, source.get(), target.get());
      const bool reached = counting.allocations() > made + failing;
      if (status == 0 && c.reply) {
        // The reply now holds everything the older one held.
        EXPECT_FALSE(reached) << failing;
        ReleaseTakenOver(program, source.get());
        xdr::FreeDecoded(to.filter, target.get());
      } else {
        if (status == 0)
          EXPECT_FALSE(reached) << failing;
        else
          EXPECT_EQ(status, KQ_ERROR_NO_MEMORY) << failing;
        ReleaseConverted(program, target.get());
        xdr::FreeDecoded(from.filter, source.get());
      }
      EXPECT_EQ(counting.live(), 0u) << failing;
      if (status == 0) {
        EXPECT_GT(failing, 0u);
        break;
      }
      if (status != KQ_ERROR_NO_MEMORY) break;  // a sample the step refuses
    }
  }
}

}  // namespace
}  // namespace kq::compat

namespace kq::compat {
namespace {

// Layouts that the steps convert both ways (field limits, workflow actions):
// a sample taken down and up again comes back with only what the older
// layout cannot hold lost, so a second round trip changes nothing and the
// older form it went through is the same each time.
TEST(StepTables, RoundTripsLoseOnlyWhatTheOlderLayoutLacks) {
  test::CurrentSessionScope scope(13);
  std::size_t count = 0;
  const ConversionProgram *programs = ConversionPrograms(&count);
  int pairs = 0;
  for (std::size_t down = 0; down < count; ++down) {
    const std::string name = programs[down].name;
    const std::size_t split = name.find('>');
    if (programs[down].form == ProgramForm::kList || programs[down].form == ProgramForm::kPointer)
      continue;
    const std::string newer = name.substr(0, split), older = name.substr(split + 1);
    std::size_t up = 0;
    while (up < count && programs[up].name != older + ">" + newer) ++up;
    if (up == count) continue;
    const wire::LayoutInfo *newLayout = wire::FindLayout(newer);
    const wire::LayoutInfo *oldLayout = wire::FindLayout(older);
    if (newLayout == nullptr || oldLayout == nullptr) continue;
    SCOPED_TRACE(name);
    ++pairs;
    const auto downward = static_cast<uint16_t>(down), upward = static_cast<uint16_t>(up);
    for (uint32_t seed = 0; seed < kSeeds; ++seed) {
      Record original(newLayout->size);
      newLayout->sample(original.get(), seed);
      Record once(oldLayout->size), back(newLayout->size), twice(oldLayout->size),
          again(newLayout->size);
      // Each record is encoded before it is converted from: a conversion up
      // may take members over from its source, as from a reply.
      if (Convert(downward, original.get(), once.get()) == 0) {
        const std::vector<uint8_t> onceBytes = test::Encoded(oldLayout->filter, once.get());
        ASSERT_EQ(Convert(upward, once.get(), back.get()), 0) << seed;
        const std::vector<uint8_t> backBytes = test::Encoded(newLayout->filter, back.get());
        ASSERT_EQ(Convert(downward, back.get(), twice.get()), 0) << seed;
        EXPECT_EQ(test::Encoded(oldLayout->filter, twice.get()), onceBytes) << seed;
        ASSERT_EQ(Convert(upward, twice.get(), again.get()), 0) << seed;
        EXPECT_EQ(test::Encoded(newLayout->filter, again.get()), backBytes) << seed;
      }
      for (auto [program, record] : {std::pair{downward, once.get()},
                                     {upward, back.get()},
                                     {downward, twice.get()},
                                     {upward, again.get()}})
        ReleaseConverted(program, record);
      xdr::FreeDecoded(newLayout->filter, original.get());
    }
  }
  EXPECT_GE(pairs, 5);
}

}  // namespace
}  // namespace kq::compat
