// A session of the entry calls that work on many entries at once, recorded
// against the loopback entry store and compared line by line with golden
// files written by hand: a bulk entry transaction whose queued changes are
// recorded as they are made and whose end prints each change's result after
// the call's own statuses (one change fails on the server), several entries
// by id (one missing), entry blocks (unpacking a block is local and leaves
// no trace in either file) and statistics with and without grouping.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/entry/entry_fixture.h"
#include "kq/entries.h"
#include "kq/release.h"
#include "recorded_session_fixture.h"

namespace kq::test {
namespace {

using OwnedValueLists = Owned<KQFieldValueListList, xdr_KQFieldValueListList>;
using OwnedFlags = Owned<KQBooleanList, xdr_KQBooleanList>;
using OwnedBlocks = Owned<KQEntryBlockList, xdr_KQEntryBlockList>;
using OwnedStatistics = Owned<KQStatisticsResultList, xdr_KQStatisticsResultList>;

struct OwnedBulkResults : KQBulkEntryReturnList {
  OwnedBulkResults() : KQBulkEntryReturnList{} {}
  ~OwnedBulkResults() { FreeKQBulkEntryReturnList(this, false); }
};

KQFieldValueStruct Count(int32_t count) {
  KQFieldValueStruct item{};
  item.fieldId = kCountField;
  item.value.dataType = KQ_DATA_TYPE_INTEGER;
  item.value.u.intVal = count;
  return item;
}

KQFieldValueStruct Status(int32_t status) {
  KQFieldValueStruct item{};
  item.fieldId = kStatusField;
  item.value.dataType = KQ_DATA_TYPE_ENUM;
  item.value.u.enumVal = static_cast<uint32_t>(status);
  return item;
}

class RecordedEntryBatchesTest : public RecordedSessionTest {
 protected:
  void SetUp() override {
    RecordedSessionTest::SetUp();
    store_ = std::make_unique<EntryStore>(*server_);
    store_->DefineForm(kForm, {{1, KQ_DATA_TYPE_CHAR},
                               {kStatusField, KQ_DATA_TYPE_ENUM},
                               {kShortDescription, KQ_DATA_TYPE_CHAR},
                               {kCountField, KQ_DATA_TYPE_INTEGER}});
    const struct {
      const char *description;
      int32_t count, status;
    } entries[] = {{"Desk", 4, 0}, {"Chair", 9, 1}, {"Lamp", 2, 1}};
    for (const auto &entry : entries)
      ids_.push_back(
          store_->AddEntry(kForm, {{kShortDescription, TextValue(entry.description)},
                                   {kCountField, NumberValue(KQ_DATA_TYPE_INTEGER, entry.count)},
                                   {kStatusField, NumberValue(KQ_DATA_TYPE_ENUM, entry.status)}}));
  }
  void TearDown() override {
    RecordedSessionTest::TearDown();
    store_.reset();
  }

  std::unique_ptr<EntryStore> store_;
  std::vector<std::string> ids_;
};

TEST_F(RecordedEntryBatchesTest, MatchesTheGoldenFiles) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OwnedStatus status;
  EntryId desk(ids_[0]);
  EntryId missing("000000000000099");

  // Three changes queued: a create, a change and the deletion of an entry
  // the server does not have.
  ASSERT_EQ(KQBeginBulkEntryTransaction(&control_, &status), 0);
  KQFieldValueStruct shelf[] = {Text(kShortDescription, "Shelf"), Count(7), Status(2)};
  KQFieldValueList shelfValues{3, shelf};
  char id[16] = {};
  EXPECT_EQ(KQCreateEntry(&control_, kForm, &shelfValues, id, &status), 0);
  KQFieldValueStruct five = Count(5);
  KQFieldValueList change{1, &five};
  EXPECT_EQ(KQSetEntry(&control_, kForm, &desk.list, &change, 0, 0, &status), 0);
  EXPECT_EQ(KQDeleteEntry(&control_, kForm, &missing.list, 0, &status), 0);
  {
    OwnedBulkResults results;
    EXPECT_EQ(KQEndBulkEntryTransaction(&control_, KQ_BULK_END_SEND, &results, &status), 0);
    EXPECT_EQ(results.numItems, 3u);
  }

  // The desk and an entry that is not there.
  {
    KQEntryIdList asked[] = {desk.list, missing.list};
    KQEntryIdListList entryIds{2, asked};
    KQInternalId wanted[] = {kShortDescription, kCountField};
    KQInternalIdList fields{2, wanted};
    OwnedFlags exists;
    OwnedValueLists values;
    EXPECT_EQ(KQGetMultipleEntries(&control_, kForm, &entryIds, &fields, &exists, &values, &status),
              0);
  }

  // Entries whose count is above 3, in blocks; the block unpacked on the
  // client.
  FieldRelation aboveThree(kCountField, 2, 3);
  KQEntryListFieldStruct columns[] = {{kShortDescription, 10, " "}};
  KQEntryListFieldList listFields{1, columns};
  {
    OwnedBlocks blocks;
    unsigned int entryCount = 0, matches = 0;
    EXPECT_EQ(KQGetListEntryBlocks(&control_, kForm, &aboveThree.qualifier, &listFields, nullptr, 0,
                                   0, 0, 0, &blocks, &entryCount, &matches, &status),
              0);
    ASSERT_EQ(blocks.numItems, 1u);
    OwnedFieldEntries unpacked;
    OwnedStatus blockStatus;
    EXPECT_EQ(KQGetEntryBlock(&blocks, 0, &unpacked, &blockStatus), 0);
    EXPECT_EQ(unpacked.numItems, entryCount);
  }

  // The sum of the counts by status, and how many entries the qualifier
  // selects.
  {
    KQFieldValueOrArithStruct target{};
    target.tag = 1;
    target.u.fieldId = kCountField;
    KQInternalId byStatus = kStatusField;
    KQInternalIdList groupBy{1, &byStatus};
    OwnedStatistics sums;
    EXPECT_EQ(KQGetEntryStatistics(&control_, kForm, nullptr, &target, 2, &groupBy, &sums, &status),
              0);
    OwnedStatistics counted;
    EXPECT_EQ(KQGetEntryStatistics(&control_, kForm, &aboveThree.qualifier, nullptr, 1, nullptr,
                                   &counted, &status),
              0);
  }
  Close();

  EXPECT_EQ(LinesOf(folder_ / "cmd.log"), LinesOf(GoldenFolder() / "entry_batches.cmd"));
  EXPECT_EQ(LinesOf(folder_ / "res.log"), LinesOf(GoldenFolder() / "entry_batches.res"));
}

}  // namespace
}  // namespace kq::test
