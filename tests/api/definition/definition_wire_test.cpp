// The masks of the definition calls as the independent reader finds them on
// the wire: each output asked for and each part given owns its bit; parts
// not given travel empty; programs and versions are the calls' own.
#include <gtest/gtest.h>

#include "api/definition/definition_fixture.h"

namespace kq::test {
namespace {

class DefinitionMasksTest : public DefinitionWireTest {
 protected:
  // The requests of the calls under test, read in one go: ClearCalls before
  // the calls, Read after them, then Request(n) is the n-th of them.
  void Read(const std::set<uint32_t> &procedures) { requests_ = WireRequests(procedures); }
  // An index past the requests read gives an empty string, so a missing request makes the check
  // fail instead of reading out of range.
  std::string Request(size_t n) const { return n < requests_.size() ? requests_[n] : ""; }

  std::vector<std::string> requests_;
};

// This matches text and not parsed JSON, so each piece must keep the reader's sorted key order and
// its ", " and ": " spacing.
bool Has(const std::string &json, const std::string &piece) {
  return json.find(piece) != std::string::npos;
}

TEST_F(DefinitionMasksTest, ReadsAskForTheOutputsPassed) {
  char *help = nullptr;
  OwnedStatus helpOnly;
  KQNameType name;
  KQInternalId view = 0;
  OwnedStatus made;
  // Orders is defined again with field 1 only, before the view is made.
  entries_->DefineForm(kOrders, {{1, KQ_DATA_TYPE_CHAR}});
  // The view is made before ClearCalls, so its creation is not among the requests read.
  ASSERT_EQ(KQCreateVUI(&control_, kOrders, &view, "Default", nullptr, 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &made),
            0);
  loopback_.ClearCalls();
  // Asking for the help text alone gives mask 64, which is 0x40.
  ASSERT_EQ(KQGetSchema(&control_, kOrders, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, &help, nullptr, nullptr,
                        nullptr, nullptr, nullptr, &helpOnly),
            0)
      << Describe(helpOnly);
  KQFree(help);

  // Every output: the fourteen bits.
  KQCompoundSchema schema{};
  KQSchemaInheritanceList inheritance{};
  KQPermissionList assigned{}, groups{};
  KQInternalIdList subAdmins{};
  KQEntryListFieldList listFields{};
  KQSortList sort{};
  KQIndexList indexes{};
  KQArchiveInfoStruct archive{};
  KQAuditInfoStruct audit{};
  KQNameType defaultView, owner, lastChanged;
  char *diary = nullptr;
  KQTimestamp timestamp = 0;
  KQPropList properties{};
  OwnedStatus all;
  ASSERT_EQ(KQGetSchema(&control_, kOrders, &schema, &inheritance, &assigned, &groups, &subAdmins,
                        &listFields, &sort, &indexes, &archive, &audit, defaultView, &help,
                        &timestamp, owner, lastChanged, &diary, &properties, &all),
            0);
  KQFree(help);
  KQFree(diary);

  OwnedStatus fieldHelp;
  // The field read asks for its name and its help text, and the reader shows the result as the
  // word 32.
  ASSERT_EQ(KQGetField(&control_, kOrders, 1, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, &help, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &fieldHelp),
            0);
  KQFree(help);

  OwnedStatus noOutputs, allOutputs;
  // A view read with no outputs sends the word 0; the next view read, asking for every output,
  // sends 63.
  ASSERT_EQ(KQGetVUI(&control_, kOrders, view, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, nullptr, &noOutputs),
            0);
  KQPropList display{}, objectProperties{};
  ASSERT_EQ(KQGetVUI(&control_, kOrders, view, name, nullptr, nullptr, &display, &help, nullptr,
                     owner, lastChanged, &diary, &objectProperties, &allOutputs),
            0);
  KQFree(help);
  KQFree(diary);
  FreeKQPropList(&display, 0);
  FreeKQPropList(&objectProperties, 0);

  // The requests come in call order, filtered to these procedures: two schema reads, one field
  // read, then two view reads.
  Read({7, 12, 62});
  EXPECT_TRUE(Has(Request(0), "\"mask\": 64, \"name\": \"Orders\"")) << Request(0);
  // The program and version numbers are checked as sent with the first request.
  EXPECT_TRUE(Has(Request(0), "\"proc\": 7, \"prog\": 390620, \"vers\": 20")) << Request(0);
  EXPECT_TRUE(Has(Request(1), "\"mask\": 16383")) << Request(1);  // fourteen bits
  EXPECT_TRUE(Has(Request(2), "\"form\": \"Orders\", \"id\": 1")) << Request(2);
  EXPECT_TRUE(Has(Request(2), "\"word\": 32")) << Request(2);
  EXPECT_TRUE(Has(Request(3), "\"word\": 0")) << Request(3);
  EXPECT_TRUE(Has(Request(4), "\"word\": 63")) << Request(4);
}

TEST_F(DefinitionMasksTest, ChangesSendTheirGivenPartsAndNeutralOnes) {
  entries_->DefineForm(kOrders, {{1, KQ_DATA_TYPE_CHAR}});
  KQInternalId view = 0;
  OwnedStatus made;
  ASSERT_EQ(KQCreateVUI(&control_, kOrders, &view, "Default", "en", 0, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &made),
            0);
  loopback_.ClearCalls();
  OwnedStatus fieldOwner, emptyName, typeOnly, sortOnly;
  // Options 1 and an owner give 0x1100, which is 4352; the name is not given and travels empty.
  ASSERT_EQ(
      KQSetField(&control_, kOrders, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, "Owner", nullptr, 1, nullptr, &fieldOwner),
      0)
      << Describe(fieldOwner);
  // An empty string is still a name that is given, so it sets bit 0x1.
  ASSERT_EQ(
      KQSetField(&control_, kOrders, 1, "", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                 nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, &emptyName),
      0);
  // Only the view type is given, so the mask is 64 and every other part travels empty: strings as
  // "" and lists as [].
  unsigned type = 3;
  ASSERT_EQ(KQSetVUI(&control_, kOrders, view, nullptr, nullptr, &type, nullptr, nullptr, nullptr,
                     nullptr, nullptr, &typeOnly),
            0);
  KQPermissionStruct byCount{536870913, 1};  // field, ascending
  KQSortList sort{1, &byCount};
  // The new name equals the form's own name, and the sort list alone gives mask 32.
  ASSERT_EQ(KQSetSchema(&control_, kOrders, kOrders, nullptr, nullptr, nullptr, nullptr, nullptr,
                        &sort, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, 0, nullptr, &sortOnly),
            0)
      << Describe(sortOnly);

  // Request order: the two field changes, then the view change, then the schema change.
  Read({8, 13, 63});
  // Set-field options 1 and an owner: 0x1100, the name empty.
  EXPECT_TRUE(Has(Request(0), "\"mask\": 4352, \"newName\": \"\"")) << Request(0);
  EXPECT_TRUE(Has(Request(0), "\"proc\": 13")) << Request(0);
  // An empty new name is given.
  EXPECT_TRUE(Has(Request(1), "\"mask\": 1, \"newName\": \"\"")) << Request(1);
  for (const char *piece :
       {"\"mask\": 64", "\"newName\": \"\"", "\"locale\": \"\"", "\"vuiType\": 3",
        "\"displayProperties\": []", "\"properties\": []", "\"helpText\": \"\""})
    EXPECT_TRUE(Has(Request(2), piece)) << piece << " in " << Request(2);
  // The form's own name renames nothing.
  EXPECT_TRUE(Has(Request(3), "\"mask\": 32, \"name\": \"Orders\", \"newName\": \"\""))
      << Request(3);
}

TEST_F(DefinitionMasksTest, SeveralObjectsAtOnce) {
  OwnedStatus schemas, views, fields, set;
  KQBooleanList exists{};
  KQNameList names{};
  KQTextStringList help{};
  KQInternalId asked[] = {1, 8};
  KQInternalIdList askedList{2, asked};
  // Only the second of three fields has a help text; the first is renamed.
  KQInternalId ids[3] = {1, 8, 9};
  KQInternalIdList idList{3, ids};
  char text[] = "help";
  char *helpItems[3] = {nullptr, text, nullptr};
  KQTextStringList helpTexts{3, helpItems};
  KQNameType renamed = "Renamed";
  KQNameType *nameItems[3] = {&renamed, nullptr, nullptr};
  KQNamePtrList newNames{3, nameItems};
  KQStatusListList perField{};

  loopback_.ClearCalls();
  // With no names asked for and no outputs, the request carries an empty name list and mask 0.
  ASSERT_EQ(KQGetMultipleSchemas(&control_, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, &schemas),
            0)
      << Describe(schemas);
  // With no ids and no outputs, the request carries an empty id list and mask 0.
  ASSERT_EQ(
      KQGetMultipleVUIs(&control_, kOrders, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &views),
      0);
  // Asking for names and help texts for ids 1 and 8 gives 0x402, which is 1026.
  ASSERT_EQ(
      KQGetMultipleFields(&control_, kOrders, &askedList, &exists, nullptr, &names, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &help, nullptr, nullptr, nullptr, nullptr, nullptr, &fields),
      0);
  // No property list is given here, so the masks hold only each field's own bits: 1 for the
  // renamed field, 128 for the help text, and 0 for the field with neither.
  ASSERT_EQ(KQSetMultipleFields(&control_, kOrders, &idList, &newNames, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, &helpTexts, nullptr,
                                nullptr, nullptr, nullptr, &perField, &set),
            0);
  // These are the outputs the calls filled, freed before the requests are read.
  FreeKQStatusListList(&perField, 0);
  FreeKQBooleanList(&exists, 0);
  FreeKQNameList(&names, 0);
  FreeKQTextStringList(&help, 0);

  // The four requests are read back in the order the calls were made.
  Read({79, 86, 88, 152});
  EXPECT_TRUE(Has(Request(0), "\"mask\": 0, \"names\": []")) << Request(0);
  EXPECT_TRUE(Has(Request(1), "\"ids\": [], \"mask\": 0")) << Request(1);
  EXPECT_TRUE(Has(Request(2), "\"ids\": [1, 8], \"mask\": 1026")) << Request(2);  // 0x402
  EXPECT_TRUE(Has(Request(3), "\"masks\": [1, 128, 0], \"names\": [\"Renamed\", \"\", \"\"]"))
      << Request(3);
}

}  // namespace
}  // namespace kq::test
