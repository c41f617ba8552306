// A session of entry calls recorded against the loopback entry store: every
// call on one entry, the four list calls and an attachment download, compared
// line by line with golden files written by hand. The entry read back holds a
// status history and a diary, which the results file shows decoded, each
// decoder's own section written where the decoding happens; a status history
// that does not decode shows the failure and the decoder's statuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "api/entry/entry_fixture.h"
#include "kq/entries.h"
#include "kq/heap.h"
#include "kq/release.h"
#include "recorded_session_fixture.h"

namespace kq::test {
namespace {

// The entry fixture's form, with a status history and a diary besides.
constexpr uint32_t kStatusHistoryField = 15;
// The diary uses the entry fixture's note field number, which SetUp defines as a diary field.
constexpr uint32_t kDiaryField = kNoteField;

// Integer and enum values are both held in intVal, so one builder serves both types.
KQValueStruct Number(uint32_t type, int32_t number) {
  KQValueStruct value{};
  value.dataType = type;
  value.u.intVal = number;
  return value;
}

// diaryVal points at the caller's text, so that text must outlive the call. The const_cast is
// needed only because the member is a plain char pointer.
KQValueStruct Diary(const char *text) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_DIARY;
  value.u.diaryVal = const_cast<char *>(text);
  return value;
}

class RecordedEntriesTest : public RecordedSessionTest {
 protected:
  // The store is built over *server_, so the base SetUp must run first.
  void SetUp() override {
    RecordedSessionTest::SetUp();
    store_ = std::make_unique<EntryStore>(*server_);
    // The status history is stored as a plain character field, while the diary has the diary type.
    store_->DefineForm(kForm, {{1, KQ_DATA_TYPE_CHAR},
                               {kStatusField, KQ_DATA_TYPE_ENUM},
                               {kShortDescription, KQ_DATA_TYPE_CHAR},
                               {kStatusHistoryField, KQ_DATA_TYPE_CHAR},
                               {kCountField, KQ_DATA_TYPE_INTEGER},
                               {kFileField, KQ_DATA_TYPE_ATTACH},
                               {kDiaryField, KQ_DATA_TYPE_DIARY}});
  }
  void TearDown() override {
    RecordedSessionTest::TearDown();
    store_.reset();
  }

  std::unique_ptr<EntryStore> store_;
};

TEST_F(RecordedEntriesTest, MatchesTheGoldenFiles) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OwnedStatus status;

  // Created with a status history, a diary and an attachment from memory.
  char content[] = "twelve chairs, delivered to the third floor";
  KQAttachStruct attachment{};
  attachment.name = const_cast<char *>("notes.txt");
  attachment.loc.locType = KQ_LOC_BUFFER;
  attachment.loc.u.buf.buffer = content;
  // sizeof counts the NUL, so the length is 44 - 1 = 43 characters.
  attachment.loc.u.buf.length = sizeof content - 1;
  KQValueStruct file{};
  file.dataType = KQ_DATA_TYPE_ATTACH;
  file.u.attachVal = &attachment;
  KQFieldValueStruct created[] = {
      {kShortDescription, Text("Twelve chairs")},
      {kCountField, Number(KQ_DATA_TYPE_INTEGER, 12)},
      {kStatusField, Number(KQ_DATA_TYPE_ENUM, 1)},
      {kStatusHistoryField, Text("1700000000\004Demo\003\0031700000100\004Ann\003")},
      {kDiaryField, Diary("1700000000\004Demo\004called back\0031700000100\004Ann\004closed\003")},
      {kFileField, file}};
  // The count of 6 must match the six entries of created.
  KQFieldValueList values{6, created};
  char id[16] = {};
  // ASSERT_EQ is used because every later call relies on this entry id.
  ASSERT_EQ(KQCreateEntry(&control_, kForm, &values, id, &status), 0);
  KQEntryIdType part{};
  // The new id is copied into an entry-id part, so the one-part id list can point at it.
  std::strcpy(part, id);
  KQEntryIdList entryId{1, &part};

  {
    OwnedValues read;
    // Only these four fields are read back, so the results show the decoded history and diary
    // along with the attachment.
    KQInternalId wanted[] = {kShortDescription, kStatusHistoryField, kDiaryField, kFileField};
    KQInternalIdList fields{4, wanted};
    EXPECT_EQ(KQGetEntry(&control_, kForm, &entryId, &fields, &read, &status), 0);
  }

  // The count changes from 12 to 14. The same change list is reused by the service call and the
  // set-and-get call.
  KQFieldValueStruct changed[] = {{kCountField, Number(KQ_DATA_TYPE_INTEGER, 14)}};
  KQFieldValueList change{1, changed};
  EXPECT_EQ(KQSetEntry(&control_, kForm, &entryId, &change, 0, 0, &status), 0);

  // A second entry, merged in, whose status history does not decode.
  KQFieldValueStruct merged[] = {{kShortDescription, Text("Two desks")},
                                 {kStatusHistoryField, Text("no history")}};
  KQFieldValueList merge{2, merged};
  char mergedId[16] = {};
  EXPECT_EQ(KQMergeEntry(&control_, kForm, &merge, 2, nullptr, 0, mergedId, &status), 0);
  {
    KQEntryIdType mergedPart{};
    std::strcpy(mergedPart, mergedId);
    KQEntryIdList mergedEntry{1, &mergedPart};
    KQInternalId wanted[] = {kStatusHistoryField};
    KQInternalIdList fields{1, wanted};
    OwnedValues read;
    // Only the merged entry's history is read, which gives the section where decoding fails.
    EXPECT_EQ(KQGetEntry(&control_, kForm, &mergedEntry, &fields, &read, &status), 0);
  }

  {
    KQInternalId wanted[] = {kCountField};
    KQInternalIdList fields{1, wanted};
    OwnedValues serviced;
    EXPECT_EQ(KQServiceEntry(&control_, kForm, &entryId, &change, &fields, &serviced, &status), 0);
    OwnedValues read;
    OwnedStatus getStatus;
    // The set half and the get half each report into their own status.
    EXPECT_EQ(KQSetGetEntry(&control_, kForm, &entryId, &change, 0, 0, &fields, &read, &status,
                            &getStatus),
              0);
  }

  // The lists: entries whose count is above 10, with and without fields.
  KQRelOpStruct relation{};
  relation.operation = 2;  // greater than
  relation.left.tag = 1;
  relation.left.u.fieldId = kCountField;
  relation.right.tag = 2;
  // Tag 1 fills fieldId and tag 2 fills value, so the relation compares the count field with 10.
  // The first entry's count, 14 after the change, is above 10.
  relation.right.u.value = Number(KQ_DATA_TYPE_INTEGER, 10);
  KQQualifierStruct qualifier{};
  qualifier.operation = 4;
  qualifier.u.relOp = &relation;
  KQEntryListFieldStruct listFields[] = {{kCountField, 10, " "}};
  KQEntryListFieldList fieldList{1, listFields};
  KQPermissionStruct sorts[] = {{kCountField, 1}};  // a sort list: field and order
  KQSortList sortList{1, sorts};
  // matches is reused by every list call that reports a count.
  unsigned int matches = 0;
  {
    OwnedEntryList entries;
    EXPECT_EQ(KQGetListEntry(&control_, kForm, &qualifier, nullptr, &sortList, 0, 10, 0, &entries,
                             &matches, &status),
              0);
    OwnedFieldEntries withFields;
    EXPECT_EQ(KQGetListEntryWithFields(&control_, kForm, &qualifier, &fieldList, nullptr, 0, 0, 0,
                                       &withFields, nullptr, &status),
              0);
    OwnedFieldEntries one;
    EXPECT_EQ(KQGetOneEntryWithFields(&control_, kForm, &qualifier, &fieldList, nullptr, 0, &one,
                                      &matches, &status),
              0);
  }
  {
    KQMultiSchemaFuncQueryFromStruct source{};
    // A single source form is aliased "O", and each column names that alias and a field.
    std::strcpy(source.queryFrom.u.formName, kForm);
    std::strcpy(source.queryFromAlias, "O");
    KQMultiSchemaFuncQueryFromList sources{1, &source};
    KQMultiSchemaFieldFuncStruct columns[] = {{"O", kCountField, 0}, {"O", kShortDescription, 0}};
    KQMultiSchemaFieldFuncList fields{2, columns};
    OwnedRows rows;
    EXPECT_EQ(KQGetListEntryWithMultiSchemaFields(&control_, &sources, &fields, nullptr, nullptr, 0,
                                                  0, 0, nullptr, nullptr, &rows, &matches, &status),
              0);
  }

  KQLocStruct target{};
  target.locType = KQ_LOC_BUFFER;
  EXPECT_EQ(KQGetEntryBLOB(&control_, kForm, &entryId, kFileField, &target, &status), 0);
  // The client fills the buffer and the test frees it with KQFree.
  KQFree(target.u.buf.buffer);
  // The entry is deleted only after the blob read, which still needs it.
  EXPECT_EQ(KQDeleteEntry(&control_, kForm, &entryId, 0, &status), 0);
  Close();

  EXPECT_EQ(LinesOf(folder_ / "cmd.log"), LinesOf(GoldenFolder() / "entries.cmd"));
  EXPECT_EQ(LinesOf(folder_ / "res.log"), LinesOf(GoldenFolder() / "entries.res"));
}

// The statuses of both halves of a change-and-read stand in its section
// under their own headings, as the caller received them.
TEST_F(RecordedEntriesTest, SetGetEntryShowsTheStatusesOfBothHalves) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  // No entry with this id is ever created, so both halves fail and the call returns 2.
  KQEntryIdType missing = "000000000000099";
  KQEntryIdList entryId{1, &missing};
  KQFieldValueStruct changed[] = {{kCountField, Number(KQ_DATA_TYPE_INTEGER, 3)}};
  KQFieldValueList change{1, changed};
  OwnedValues read;
  OwnedStatus setStatus, getStatus;
  EXPECT_EQ(KQSetGetEntry(&control_, kForm, &entryId, &change, 0, 0, nullptr, &read, &setStatus,
                          &getStatus),
            2);
  // These checks make sure items[0] of each status can be read below.
  ASSERT_EQ(setStatus.numItems, 1u);
  ASSERT_EQ(getStatus.numItems, 1u);
  Close();

  const Strings lines = LinesOf(folder_ / "res.log");
  const auto header = std::find(lines.begin(), lines.end(), "   KQSetGetEntry results");
  ASSERT_NE(header, lines.end());
  // The section is the 14 lines after the header, matching the 14 expected lines. std::min stops
  // the range at the end of the file.
  const Strings section(header + 1, std::min(header + 15, lines.end()));
  // Both message numbers come from kNoSuchEntry. The message texts are taken from what the caller
  // received, so the check holds whatever their wording.
  const std::string missingError = std::to_string(kNoSuchEntry);
  EXPECT_EQ(
      section,
      (Strings{"Return Code: ERROR", "seStatus", "Status List: 1 items",
               "Status Struct:", "   Message type: ERROR", "   Message number: " + missingError,
               std::string("   Message: ") + setStatus.items[0].messageText,
               "   Appended: 000000000000099", "geStatus", "Status List: 1 items",
               "Status Struct:", "   Message type: ERROR", "   Message number: " + missingError,
               std::string("   Message: ") + getStatus.items[0].messageText}));
}

}  // namespace
}  // namespace kq::test
