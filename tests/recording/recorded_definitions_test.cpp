// A session of definition calls recorded against the loopback server keeping
// definitions over the entry store's forms: the calls that read several
// forms, fields and views at once, whose results sections go object by
// object, and a change of several fields with lists of optional items,
// compared line by line with golden files written by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "kq/definitions.h"
#include "kq/release.h"
#include "recorded_session_fixture.h"
#include "server/definition_store.h"
#include "server/entry_store.h"

namespace kq::test {
namespace {

constexpr char kForm[] = "Orders";

// The outputs of the get-several calls, released at the end of the scope.
struct SeveralOut {
  KQBooleanList exists{};
  KQInternalIdList ids{};
  KQNameList names{};
  KQUnsignedIntList dataTypes{};
  KQTextStringList helpTexts{};
  ~SeveralOut() {
    FreeKQBooleanList(&exists, 0);
    FreeKQInternalIdList(&ids, 0);
    FreeKQNameList(&names, 0);
    FreeKQUnsignedIntList(&dataTypes, 0);
    FreeKQTextStringList(&helpTexts, 0);
  }
};

class RecordedDefinitionsTest : public RecordedSessionTest {
 protected:
  void SetUp() override {
    RecordedSessionTest::SetUp();
    entries_ = std::make_unique<EntryStore>(*server_);
    definitions_ = std::make_unique<DefinitionStore>(*server_, *entries_);
    entries_->DefineForm(kForm, {{1, KQ_DATA_TYPE_CHAR}, {8, KQ_DATA_TYPE_CHAR}});
  }
  void TearDown() override {
    RecordedSessionTest::TearDown();
    definitions_.reset();
    entries_.reset();
  }

  std::unique_ptr<EntryStore> entries_;
  std::unique_ptr<DefinitionStore> definitions_;
};

TEST_F(RecordedDefinitionsTest, MatchesTheGoldenFiles) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OwnedStatus status;

  // Two forms asked for, one of which does not exist.
  {
    KQNameType asked[] = {"Orders", "Missing"};
    KQNameList formNames{2, asked};
    SeveralOut forms;
    EXPECT_EQ(KQGetMultipleSchemas(
                  &control_, 0, nullptr, &formNames, nullptr, &forms.exists, &forms.names, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, &forms.helpTexts, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
              0);
  }

  // A field renamed and given an option through the lists of optional items.
  {
    KQInternalId changed[] = {8};
    KQInternalIdList fieldIds{1, changed};
    KQNameType newName = "Summary";
    KQNameType *names[] = {&newName};
    KQNamePtrList newNames{1, names};
    uint32_t option = 2;
    uint32_t *optionItems[] = {&option};
    KQUnsignedIntPtrList options{1, optionItems};
    KQStatusListList fieldStatus{};
    EXPECT_EQ(KQSetMultipleFields(&control_, kForm, &fieldIds, &newNames, nullptr, &options,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, &fieldStatus, &status),
              0);
    FreeKQStatusListList(&fieldStatus, 0);
  }

  // Three fields asked for, the last unknown.
  {
    KQInternalId asked[] = {1, 8, 12345};
    KQInternalIdList fieldIds{3, asked};
    SeveralOut fields;
    EXPECT_EQ(KQGetMultipleFields(&control_, kForm, &fieldIds, &fields.exists, &fields.ids,
                                  &fields.names, nullptr, &fields.dataTypes, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &status),
              0);
  }

  // Every view of the form.
  {
    SeveralOut views;
    EXPECT_EQ(KQGetMultipleVUIs(&control_, kForm, nullptr, 0, &views.exists, &views.ids,
                                &views.names, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, &status),
              0);
  }
  Close();

  EXPECT_EQ(LinesOf(folder_ / "cmd.log"), LinesOf(GoldenFolder() / "definitions.cmd"));
  EXPECT_EQ(LinesOf(folder_ / "res.log"), LinesOf(GoldenFolder() / "definitions.res"));
}

// A read of field names by property values is not recorded: it writes no
// command and no results section (which would carry the name of the call
// recorded before it).
TEST_F(RecordedDefinitionsTest, FieldNamesByValuesWriteNoSection) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OwnedStatus status;
  KQInternalIdList ids{};
  EXPECT_EQ(KQGetListField(&control_, kForm, 0, 0, nullptr, &ids, &status), 0);
  FreeKQInternalIdList(&ids, 0);
  KQNameList names{};
  EXPECT_EQ(KQGetListNameByValues(&control_, kForm, nullptr, &names, &status), 0);
  FreeKQNameList(&names, 0);
  Close();

  const Strings results = LinesOf(folder_ / "res.log");
  EXPECT_EQ(std::count(results.begin(), results.end(), "   KQGetListField results"), 1);
  EXPECT_EQ(TextOf(folder_ / "cmd.log").find("NameByValues"), std::string::npos);
}

}  // namespace
}  // namespace kq::test
