// Forms, fields and views against the loopback definition store over an
// encrypted connection: created, read, listed, changed and deleted; a form
// made by a definition call takes entries; the lists of the get-several
// calls hand back one element per object.
#include <gtest/gtest.h>

#include <cstring>

#include "api/definition/definition_fixture.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// The form the tests create; the store starts without it, as the listing after its creation
// expects only kOrders beside it.
constexpr char kParts[] = "Parts";

// Every list and text a read hands back, released at the end of the scope.
struct ListsOut {
  OwnedStatus status;
  KQNameList names{};
  KQInternalIdList ids{};
  KQBooleanList exists{};
  KQTextStringList helpTexts{};
  KQUnsignedIntList dataTypes{};
  // Releases every list whether a test filled it or not; a list the test never passed to a call is
  // still zero from its member initializer.
  ~ListsOut() {
    FreeKQNameList(&names, 0);
    FreeKQInternalIdList(&ids, 0);
    FreeKQBooleanList(&exists, 0);
    FreeKQTextStringList(&helpTexts, 0);
    FreeKQUnsignedIntList(&dataTypes, 0);
  }
  // Copies the names into strings so a whole list, order included, compares in one EXPECT_EQ; an
  // unfilled list gives an empty vector.
  std::vector<std::string> Names() const {
    return std::vector<std::string>(names.items, names.items + names.numItems);
  }
};

// Adds helpers that create a regular form and a character field through the definition calls,
// leaving every optional argument null.
class DefinitionCallsTest : public DefinitionTest {
 protected:
  // Only the schema type, the help text and the owner are given; the owner is always "Owner",
  // which the read in the first test expects back.
  int CreateForm(const char *name, const char *help, OwnedStatus &status) {
    KQCompoundSchema regular{};
    regular.schemaType = KQ_SCHEMA_REGULAR;
    return KQCreateSchema(&control_, name, &regular, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, help, "Owner", nullptr, nullptr,
                          nullptr, &status);
  }
  // The id goes by reference: left at 0 the server picks one, at least 536870912 in the first
  // test; set, it is kept, as the second test shows with 536870999. The one-entry permission list
  // avoids the no-permissions warning an empty list draws for a character field in the checks
  // tests.
  int CreateCharField(const char *form, const char *name, KQInternalId &id, OwnedStatus &status) {
    KQPermissionStruct everyone{0, 1};
    KQPermissionList permissions{1, &everyone};
    return KQCreateField(&control_, form, &id, 0, name, nullptr, KQ_DATA_TYPE_CHAR, 1, 1, 0,
                         nullptr, &permissions, nullptr, nullptr, "field help", nullptr, nullptr,
                         nullptr, &status);
  }
};

TEST_F(DefinitionCallsTest, AFormMadeByItsCallsTakesEntries) {
  OwnedStatus created;
  ASSERT_EQ(CreateForm(kParts, "spare parts", created), 0) << Describe(created);
  KQInternalId serial = 0;
  OwnedStatus fieldMade;
  ASSERT_EQ(CreateCharField(kParts, "Serial", serial, fieldMade), 0) << Describe(fieldMade);
  EXPECT_GE(serial, 536870912u);  // the server's choice

  // The form is listed beside the entry store's own, and reads back.
  ListsOut listed;
  // The zeros and null filters ask for every form; the names come back with the store's own form
  // first and the new one after it.
  ASSERT_EQ(
      KQGetListSchema(&control_, 0, 0, nullptr, nullptr, nullptr, &listed.names, &listed.status),
      0);
  EXPECT_EQ(listed.Names(), (std::vector<std::string>{kOrders, kParts}));
  char *help = nullptr;
  // The owner starts as "stale" so the STREQ below shows the read wrote it rather than leaving the
  // buffer alone.
  KQNameType owner = "stale";
  KQNameType defaultView = "";
  KQTimestamp timestamp = 0;
  KQCompoundSchema kind{};
  OwnedStatus read;
  ASSERT_EQ(KQGetSchema(&control_, kParts, &kind, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, defaultView, &help, &timestamp, owner,
                        nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_STREQ(help, "spare parts");
  EXPECT_STREQ(owner, "Owner");
  EXPECT_EQ(kind.schemaType, KQ_SCHEMA_REGULAR);
  // The test expects timestamp 1 for a form created once and not yet changed.
  EXPECT_EQ(timestamp, 1);
  // The help text comes back allocated and is the caller's to release.
  KQFree(help);

  // An entry on the new field.
  char text[] = "SN-1";
  // The value starts zeroed apart from the field id; the char pointer is aimed at a local array
  // that outlives the create call.
  KQFieldValueStruct value{serial, {}};
  value.value.dataType = KQ_DATA_TYPE_CHAR;
  value.value.u.charVal = text;
  KQFieldValueList values{1, &value};
  // Filled by the create with the new entry's id, which the store lookup below uses.
  char entryId[16] = "";
  OwnedStatus entry;
  ASSERT_EQ(KQCreateEntry(&control_, kParts, &values, entryId, &entry), 0) << Describe(entry);
  EXPECT_EQ(entries_->EntryCount(kParts), 1u);
  EXPECT_EQ(entries_->Value(kParts, entryId, serial)->text, "SN-1");

  // Renamed, the form keeps its entries.
  OwnedStatus renamed;
  // Renames Parts to Spares and sets its help to "renamed" in one call; every other argument is
  // null.
  ASSERT_EQ(KQSetSchema(&control_, kParts, "Spares", nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, "renamed", nullptr, nullptr,
                        nullptr, 0, nullptr, &renamed),
            0)
      << Describe(renamed);
  // The entry count under the new name shows the entry moved with the form.
  EXPECT_EQ(entries_->EntryCount("Spares"), 1u);
  EXPECT_EQ(definitions_->FormHelp("Spares"), "renamed");

  OwnedStatus deleted, gone;
  ASSERT_EQ(KQDeleteSchema(&control_, "Spares", 0, nullptr, &deleted), 0);
  EXPECT_FALSE(entries_->HasForm("Spares"));
  // A second delete of the same name finds no form: it returns 2 with kNoSuchForm as the only
  // status.
  EXPECT_EQ(KQDeleteSchema(&control_, "Spares", 0, nullptr, &gone), 2);
  EXPECT_EQ(Numbers(gone), std::vector<int>{kNoSuchForm});
}

TEST_F(DefinitionCallsTest, FieldsAreReadListedChangedAndDeleted) {
  OwnedStatus created;
  ASSERT_EQ(CreateForm(kParts, nullptr, created), 0);
  // A nonzero id asks for that id; the create writes back the one it used, checked just below.
  KQInternalId serial = 536870999;
  OwnedStatus made;
  ASSERT_EQ(CreateCharField(kParts, "Serial", serial, made), 0) << Describe(made);
  EXPECT_EQ(serial, 536870999u);  // the id asked for

  KQNameType name = "";
  unsigned dataType = 0, option = 0;
  char *help = nullptr;
  // Zeroed so the call can fill it; it is released right after the checks.
  KQPermissionList permissions{};
  OwnedStatus read;
  ASSERT_EQ(KQGetField(&control_, kParts, serial, name, nullptr, &dataType, &option, nullptr,
                       nullptr, nullptr, &permissions, nullptr, nullptr, nullptr, &help, nullptr,
                       nullptr, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_STREQ(name, "Serial");
  EXPECT_EQ(dataType, unsigned{KQ_DATA_TYPE_CHAR});
  EXPECT_EQ(option, 1u);
  EXPECT_STREQ(help, "field help");
  KQFree(help);
  FreeKQPermissionList(&permissions, 0);
  // A field the server names with nothing reads as its id.
  OwnedStatus idRead;
  // Field 1 was not created by the test; the form has it from its creation, and its name is
  // checked below.
  ASSERT_EQ(KQGetField(&control_, kParts, 1, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &idRead),
            0);
  EXPECT_STREQ(name, "Request ID");

  OwnedStatus renamed;
  ASSERT_EQ(KQSetField(&control_, kParts, serial, "Serial Number", nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                       nullptr, &renamed),
            0)
      << Describe(renamed);
  EXPECT_EQ(definitions_->FieldName(kParts, serial), "Serial Number");

  ListsOut listed;
  // Two ids are expected, with Serial second.
  ASSERT_EQ(KQGetListField(&control_, kParts, 0xFF, 0, nullptr, &listed.ids, &listed.status), 0);
  ASSERT_EQ(listed.ids.numItems, 2u);
  EXPECT_EQ(listed.ids.items[1], serial);

  ListsOut several;
  // 12345 is an id the form lacks: the call still returns one element per asked id, with exists 0
  // and a null help text for it.
  KQInternalId asked[] = {serial, 12345};
  KQInternalIdList askedList{2, asked};
  ASSERT_EQ(
      KQGetMultipleFields(&control_, kParts, &askedList, &several.exists, nullptr, &several.names,
                          nullptr, &several.dataTypes, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, &several.helpTexts, nullptr, nullptr, nullptr,
                          nullptr, nullptr, &several.status),
      0)
      << Describe(several.status);
  ASSERT_EQ(several.exists.numItems, 2u);
  EXPECT_EQ(several.exists.items[0], 1);
  EXPECT_EQ(several.exists.items[1], 0);
  EXPECT_STREQ(several.names.items[0], "Serial Number");
  EXPECT_EQ(several.dataTypes.items[0], unsigned{KQ_DATA_TYPE_CHAR});
  EXPECT_STREQ(several.helpTexts.items[0], "field help");
  EXPECT_EQ(several.helpTexts.items[1], nullptr);

  OwnedStatus deleted, missing;
  ASSERT_EQ(KQDeleteField(&control_, kParts, serial, 0, &deleted), 0);
  // After the delete, reading the same field returns 2 and kNoSuchField.
  EXPECT_EQ(KQGetField(&control_, kParts, serial, name, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &missing),
            2);
  EXPECT_EQ(Numbers(missing), std::vector<int>{kNoSuchField});
}

TEST_F(DefinitionCallsTest, SeveralFieldsAreCreatedAndChangedAtOnce) {
  OwnedStatus created;
  ASSERT_EQ(CreateForm(kParts, nullptr, created), 0);
  // Two zeros let the server choose ids; the third asks for 536870930, which must come back
  // unchanged.
  KQInternalId asked[3] = {0, 0, 536870930};
  // Kept to show that the call replaces ids.items with a list of its own instead of writing into
  // asked.
  KQInternalId *callerArray = asked;
  KQInternalIdList ids{3, asked};
  KQBoolean reserved[3] = {};
  KQBooleanList reservedIds{3, reserved};
  KQNameType first = "First", second = "Second", third = "Third";
  KQNameType *nameItems[3] = {&first, &second, &third};
  KQNamePtrList names{3, nameItems};
  KQFieldMappingStruct mappingItems[3] = {};
  for (KQFieldMappingStruct &mapping : mappingItems) mapping.fieldType = KQ_FIELD_MAPPING_REGULAR;
  KQFieldMappingList mappings{3, mappingItems};
  uint32_t types[3] = {KQ_DATA_TYPE_CHAR, KQ_DATA_TYPE_INTEGER, KQ_DATA_TYPE_CHAR};
  uint32_t ones[3] = {1, 1, 1};
  uint32_t zeroes[3] = {};
  // The options and modes lists share one array of ones; the fourth list is all zeros.
  KQUnsignedIntList dataTypes{3, types}, options{3, ones}, modes{3, ones}, bits{3, zeroes};
  OwnedStatus made;
  ASSERT_EQ(KQCreateMultipleFields(&control_, kParts, &ids, &reservedIds, &names, &mappings,
                                   &dataTypes, &options, &modes, &bits, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, &made),
            0)
      << Describe(made);
  // The caller's list now holds the server's ids; its own array is untouched.
  ASSERT_EQ(ids.numItems, 3u);
  EXPECT_NE(ids.items, callerArray);
  EXPECT_EQ(asked[0], 0u);
  EXPECT_EQ(ids.items[2], 536870930u);
  // Copied before the release below, since the later calls name the fields by these ids.
  const std::vector<KQInternalId> madeIds(ids.items, ids.items + 3);
  // Releases the list the call allocated; asked stays on the stack.
  FreeKQInternalIdList(&ids, 0);

  // A help text for the second field alone, a name for the third.
  KQInternalId changedIds[3] = {madeIds[0], madeIds[1], madeIds[2]};
  KQInternalIdList changed{3, changedIds};
  char help[] = "second help";
  // A null entry leaves that field's help as it was, as the read below shows for the first and
  // third fields.
  char *helpItems[3] = {nullptr, help, nullptr};
  KQTextStringList helpTexts{3, helpItems};
  KQNameType renamed = "Third Renamed";
  // Only the third field is renamed; the check of the second field's name shows its null entry
  // left it as created.
  KQNameType *newNameItems[3] = {nullptr, nullptr, &renamed};
  KQNamePtrList newNames{3, newNameItems};
  // The per-field status output must be given, since the checks tests refuse a change without it;
  // it receives one status list per field.
  KQStatusListList perField{};
  OwnedStatus set;
  ASSERT_EQ(KQSetMultipleFields(&control_, kParts, &changed, &newNames, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, &helpTexts, nullptr,
                                nullptr, nullptr, nullptr, &perField, &set),
            0)
      << Describe(set);
  EXPECT_EQ(perField.numItems, 3u);
  FreeKQStatusListList(&perField, 0);
  EXPECT_EQ(definitions_->FieldName(kParts, madeIds[2]), "Third Renamed");
  EXPECT_EQ(definitions_->FieldName(kParts, madeIds[1]), "Second");

  ListsOut read;
  ASSERT_EQ(KQGetMultipleFields(&control_, kParts, &changed, &read.exists, &read.ids, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &read.helpTexts, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &read.status),
            0);
  // One help text per field, null where none was ever set.
  ASSERT_EQ(read.helpTexts.numItems, 3u);
  EXPECT_EQ(read.helpTexts.items[0], nullptr);
  EXPECT_STREQ(read.helpTexts.items[1], "second help");
  EXPECT_EQ(read.helpTexts.items[2], nullptr);

  OwnedStatus deleted;
  ASSERT_EQ(KQDeleteMultipleFields(&control_, kParts, &changed, 0, &deleted), 0);
  // One field remains: the one the form had before the three were added.
  EXPECT_EQ(entries_->Fields(kParts).size(), 1u);
}

TEST_F(DefinitionCallsTest, ViewsAreCreatedReadChangedListedAndDeleted) {
  KQInternalId first = 0, second = 0;
  OwnedStatus one, two;
  // Each view is created with id 0; the checks below expect ids 1 and 2 in creation order.
  ASSERT_EQ(KQCreateVUI(&control_, kOrders, &first, "Default", "en_US", 1, nullptr, "view help",
                        "Owner", nullptr, nullptr, &one),
            0)
      << Describe(one);
  ASSERT_EQ(KQCreateVUI(&control_, kOrders, &second, "Web", "", 2, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &two),
            0);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);

  KQNameType name = "";
  char locale[65] = "";
  unsigned type = 0;
  char *help = nullptr;
  OwnedStatus read;
  ASSERT_EQ(KQGetVUI(&control_, kOrders, first, name, locale, &type, nullptr, &help, nullptr,
                     nullptr, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_STREQ(name, "Default");
  EXPECT_STREQ(locale, "en_US");
  EXPECT_EQ(type, 1u);
  EXPECT_STREQ(help, "view help");
  KQFree(help);

  unsigned webType = 7;
  OwnedStatus set;
  // Only the name and type of the second view change; Mobile replaces Web in the list below.
  ASSERT_EQ(KQSetVUI(&control_, kOrders, second, "Mobile", nullptr, &webType, nullptr, nullptr,
                     nullptr, nullptr, nullptr, &set),
            0);

  ListsOut listed;
  ASSERT_EQ(KQGetListVUI(&control_, kOrders, 0, nullptr, &listed.ids, &listed.status), 0);
  EXPECT_EQ(listed.ids.numItems, 2u);

  ListsOut several;
  KQLocaleList locales{};
  KQUnsignedIntList types{};
  // A null id list with 0 asks for every view of the form; both come back, Default first.
  ASSERT_EQ(KQGetMultipleVUIs(&control_, kOrders, nullptr, 0, &several.exists, nullptr,
                              &several.names, &locales, &types, nullptr, &several.helpTexts,
                              nullptr, nullptr, nullptr, nullptr, nullptr, &several.status),
            0)
      << Describe(several.status);
  EXPECT_EQ(several.Names(), (std::vector<std::string>{"Default", "Mobile"}));
  ASSERT_EQ(locales.numItems, 2u);
  EXPECT_STREQ(locales.items[0], "en_US");
  // The second view was created without help, so its entry is null.
  EXPECT_STREQ(several.helpTexts.items[0], "view help");
  EXPECT_EQ(several.helpTexts.items[1], nullptr);
  // These two lists are not members of ListsOut and are released here.
  FreeKQLocaleList(&locales, 0);
  FreeKQUnsignedIntList(&types, 0);

  OwnedStatus deleted, gone;
  ASSERT_EQ(KQDeleteVUI(&control_, kOrders, first, &deleted), 0);
  // A second delete of view 1 returns 2 with kNoSuchView.
  EXPECT_EQ(KQDeleteVUI(&control_, kOrders, first, &gone), 2);
  EXPECT_EQ(Numbers(gone), std::vector<int>{kNoSuchView});
}

TEST_F(DefinitionCallsTest, NameListsComeWithOrWithoutAliases) {
  ListsOut both, namesOnly;
  KQNameList aliases{};
  // With an alias list, names and aliases come back in parallel, one of each for kOrders.
  ASSERT_EQ(KQGetListSchemaWithAlias(&control_, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                     &both.names, &aliases, &both.status),
            0);
  EXPECT_EQ(both.Names(), std::vector<std::string>{kOrders});
  ASSERT_EQ(aliases.numItems, 1u);
  EXPECT_STREQ(aliases.items[0], "Orders alias");
  FreeKQNameList(&aliases, 0);
  // Without an alias list the same call still returns the names.
  ASSERT_EQ(KQGetListSchemaWithAlias(&control_, 0, 0, nullptr, nullptr, nullptr, nullptr,
                                     &namesOnly.names, nullptr, &namesOnly.status),
            0);
  EXPECT_EQ(namesOnly.Names(), std::vector<std::string>{kOrders});

  ListsOut fieldNames;
  KQInternalId serial = 0;
  OwnedStatus made;
  // The Serial field added to kOrders is the only name the lookup below expects.
  ASSERT_EQ(CreateCharField(kOrders, "Serial", serial, made), 0);
  ASSERT_EQ(
      KQGetListNameByValues(&control_, kOrders, nullptr, &fieldNames.names, &fieldNames.status), 0);
  EXPECT_EQ(fieldNames.Names(), std::vector<std::string>{"Serial"});
}

// The qualifier language reads a text against the store's definitions: the
// field names, an enumerated field's values from its limits, and the view
// whose label the caller names.
TEST_F(DefinitionCallsTest, QualifiersLoadAgainstTheStoredDefinitions) {
  // Replaces the definitions of kOrders with three fields and two views; the enumerated Status
  // field takes its values from its limits, in the order given.
  definitions_->DefineForm(kOrders,
                           {{1, KQ_DATA_TYPE_CHAR, "Request ID", {}},
                            {7, KQ_DATA_TYPE_ENUM, "Status", {"New", "Assigned", "Closed"}},
                            {536870913, KQ_DATA_TYPE_INTEGER, "Quantity", {}}},
                           {"Admin View", "Web View"});
  // The same text loads the same way with no view, a view the form has and a view it lacks, so
  // here the label does not change how names resolve.
  for (const char *view : {static_cast<const char *>(nullptr), "Web View", "No Such View"}) {
    KQQualifierStruct qualifier{};
    OwnedStatus status;
    ASSERT_EQ(
        KQLoadKQQualifierStruct(&control_, kOrders, view,
                                "'Status' = \"Closed\" AND 'Quantity' > 3", &qualifier, &status),
        0)
        << Describe(status);
    ASSERT_EQ(qualifier.operation, KQ_QUALIFIER_AND);
    // The AND keeps its clauses in text order, so the Status relation is on the left.
    const KQQualifierStruct *status7 = qualifier.u.andor.left;
    ASSERT_EQ(status7->operation, KQ_QUALIFIER_RELATION);
    const KQRelOpStruct &relation = *status7->u.relOp;
    EXPECT_EQ(relation.operation, KQ_RELATION_EQUAL);
    EXPECT_EQ(relation.left.tag, KQ_OPERAND_FIELD);
    EXPECT_EQ(relation.left.u.fieldId, 7u);
    ASSERT_EQ(relation.right.tag, KQ_OPERAND_VALUE);
    EXPECT_EQ(relation.right.u.value.dataType, KQ_DATA_TYPE_ENUM);
    EXPECT_EQ(relation.right.u.value.u.enumVal, 2u);  // the third value, Closed
    FreeKQQualifierStruct(&qualifier, 0);
  }
  KQQualifierStruct qualifier{};
  OwnedStatus unknown;
  // Open is not among the Status values, so loading fails with 2 and the unknown-item status.
  EXPECT_EQ(KQLoadKQQualifierStruct(&control_, kOrders, nullptr, "'Status' = \"Open\"", &qualifier,
                                    &unknown),
            2);
  EXPECT_EQ(Numbers(unknown), std::vector<int>{KQ_ERROR_QUALIFIER_UNKNOWN_ITEM});
}

}  // namespace
}  // namespace kq::test
