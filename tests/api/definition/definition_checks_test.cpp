// What the definition calls refuse or warn about before anything is sent:
// changes that change nothing (warning 54), missing outputs and ids, the
// rules of field numbers and defaults, and the lists of the calls on several
// fields that do not line up.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>

#include "api/definition/definition_fixture.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// The procedures of definitions (first contact's own are not among them).
const std::set<uint32_t> kDefinitionProcedures = {7,  8,  9,   10,  11,  12,  13,  14, 15,
                                                  43, 56, 60,  62,  63,  64,  65,  66, 79,
                                                  86, 88, 101, 151, 152, 184, 185, 194};

// Adds a count of the calls the loopback server received on the definition procedures.
class DefinitionChecksTest : public DefinitionTest {
 protected:
  // Sums CallsOf over each procedure in kDefinitionProcedures; a zero after ClearCalls means the
  // call under test sent nothing.
  size_t DefinitionCalls() {
    size_t count = 0;
    for (uint32_t procedure : kDefinitionProcedures) count += CallsOf(procedure);
    return count;
  }
};

// One call to check: a label for failure messages, the call, the result it must return, the status
// numbers in order and, when set, the appended text of the last status.
struct RefusedCase {
  const char *what;
  std::function<int(KQControlStruct *, KQStatusList *)> call;
  int result;
  std::vector<int> numbers;
  const char *appended = nullptr;  // of the last status
};

TEST_F(DefinitionChecksTest, RefusalsAndWarningsSendNothing) {
  // The inputs are static so the captureless lambdas of the cases below can use them without
  // capturing.
  static KQInternalId threeIds[3] = {536870913, 536870914, 536870915};
  static KQInternalIdList ids{3, threeIds};
  // Two data types against three ids, for the count-mismatch case.
  static uint32_t twoTypes[2] = {4, 4};
  static KQUnsignedIntList shortTypes{2, twoTypes};
  // Data type 44 on the second id, so that case expects the second id, 536870914, as the appended
  // text.
  static uint32_t badSecond[3] = {4, 44, 4};
  static KQUnsignedIntList types{3, badSecond};
  static uint32_t ones[3] = {1, 1, 1};
  static KQUnsignedIntList numbers{3, ones};
  static KQBoolean flags[3] = {};
  static KQBooleanList reserved{3, flags};
  static KQFieldMappingStruct regular[3] = {{1, {}}, {1, {}}, {1, {}}};
  static KQFieldMappingList mappings{3, regular};
  static KQSchemaInheritanceList inheritance{0, nullptr};
  static KQValueStruct number{};
  // Set on each run; this integer value is the default given to the attachment field.
  number.dataType = KQ_DATA_TYPE_INTEGER;
  // Three null help texts; given as a list, they make a change, which lets the missing
  // per-field-output case reach its own check.
  static char *texts[3] = {};
  static KQTextStringList helpTexts{3, texts};
  static KQInternalId id = 0;

  // Builds a create-several-fields call that varies only in its data types and reserved-id flags;
  // the [=] copies those two pointers.
  const auto createMultiple = [](KQUnsignedIntList *dataTypes, KQBooleanList *reservedIds) {
    return [=](KQControlStruct *control, KQStatusList *status) {
      return KQCreateMultipleFields(control, kOrders, &ids, reservedIds, nullptr, &mappings,
                                    dataTypes, &numbers, &numbers, &numbers, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, status);
    };
  };
  const std::vector<RefusedCase> cases = {
      {"a form renamed to itself with nothing else",
       [](auto *control, auto *status) {
         // kOrders renamed to kOrders with an empty inheritance list changes nothing: result 1 and
         // the warning.
         return KQSetSchema(control, kOrders, kOrders, nullptr, &inheritance, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, 0, nullptr, status);
       },
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"a view with nothing given",
       [](auto *control, auto *status) {
         return KQSetVUI(control, kOrders, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, status);
       },
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"a field with set-field options alone",
       [](auto *control, auto *status) {
         // A set-field options value of 1 with nothing else to change draws the warning instead of
         // a send.
         return KQSetField(control, kOrders, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1,
                           nullptr, status);
       },
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"set-field options 3",
       [](auto *control, auto *status) {
         // The options value 3 beside an owner conflicts and is an error, not a warning.
         return KQSetField(control, kOrders, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, "Owner", nullptr, 3,
                           nullptr, status);
       },
       2,
       {KQ_ERROR_SET_FIELD_OPTIONS_CONFLICT}},
      {"a list of forms without its output",
       [](auto *control, auto *status) {
         return KQGetListSchema(control, 0, 0, nullptr, nullptr, nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_OUTPUT_MISSING}},
      {"a list of views without its output",
       [](auto *control, auto *status) {
         // The form name is empty here; the missing output is what gets reported.
         return KQGetListVUI(control, "", 0, nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_OUTPUT_MISSING}},
      {"a view created without an id",
       [](auto *control, auto *status) {
         return KQCreateVUI(control, kOrders, nullptr, "v", nullptr, 0, nullptr, nullptr, nullptr,
                            nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_ID_MISSING}},
      {"an attachment field with a number for default",
       [](auto *control, auto *status) {
         // An integer default for an attachment field; the case also expects "0" as the appended
         // text of the last status.
         return KQCreateField(control, kOrders, &id, 0, "f", nullptr, KQ_DATA_TYPE_ATTACH, 1, 1, 0,
                              &number, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                              nullptr, status);
       },
       2,
       {KQ_ERROR_BAD_DEFAULT_VALUE},
       "0"},
      {"a data type of 44",
       [](auto *control, auto *status) {
         return KQCreateField(control, kOrders, &id, 0, "f", nullptr, 44, 1, 1, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_BAD_DATA_TYPE}},
      {"a create mode of 3",
       [](auto *control, auto *status) {
         // Here the create-mode argument is 3; the other arguments are valid.
         return KQCreateField(control, kOrders, &id, 0, "f", nullptr, 4, 1, 3, 0, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_BAD_CREATE_MODE}},
      {"several fields: two data types for three ids",
       createMultiple(&shortTypes, &reserved),
       2,
       {KQ_ERROR_PARALLEL_LIST_COUNTS}},
      {"several fields: data type 44 on the second",
       createMultiple(&types, &reserved),
       2,
       {KQ_ERROR_BAD_DATA_TYPE},
       "536870914"},
      {"several fields: no reserved-id flags",
       createMultiple(&types, nullptr),
       2,
       {KQ_ERROR_RESERVED_ID_FLAGS_MISSING}},
      {"several fields changed with nothing given",
       [](auto *control, auto *status) {
         // With only the ones list given and no property of the fields changed, the call warns.
         return KQSetMultipleFields(control, kOrders, &ids, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &numbers, nullptr, nullptr, status);
       },
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"several fields changed without a per-field status output",
       [](auto *control, auto *status) {
         // The help texts make it a real change, so the absent per-field status output is an
         // error.
         return KQSetMultipleFields(control, kOrders, &ids, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, &helpTexts,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_FIELD_STATUS_OUTPUT_MISSING}},
      {"several fields deleted without ids",
       [](auto *control, auto *status) {
         return KQDeleteMultipleFields(control, kOrders, nullptr, 0, status);
       },
       2,
       {KQ_ERROR_ID_MISSING}},
      {"several views of no form",
       [](auto *control, auto *status) {
         // A null form name is refused as a null argument.
         return KQGetMultipleVUIs(control, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, status);
       },
       2,
       {KQ_ERROR_NULL_ARGUMENT}},
      {"a task renamed to itself with nothing else",
       [](auto *control, auto *status) {
         return KQSetTask(control, "Task", "Task", nullptr, nullptr, nullptr, status);
       },
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"a task without a new name",
       [](auto *control, auto *status) {
         return KQSetTask(control, "Task", nullptr, "text", nullptr, nullptr, status);
       },
       2,
       {KQ_ERROR_NAME_MISSING}},
      {"a task read without its output",
       [](auto *control, auto *status) { return KQGetTask(control, "Task", 0, nullptr, status); },
       2,
       {KQ_ERROR_OUTPUT_MISSING}},
  };
  // ClearCalls before each case so DefinitionCalls counts only that case's sends.
  for (const RefusedCase &c : cases) {
    loopback_.ClearCalls();
    OwnedStatus status;
    EXPECT_EQ(c.call(&control_, &status), c.result) << c.what;
    EXPECT_EQ(Numbers(status), c.numbers) << c.what;
    // The appended text is checked only when a status exists, so a case that left none never
    // indexes an empty list.
    if (c.appended != nullptr && status.numItems > 0) {
      EXPECT_STREQ(status.items[status.numItems - 1].appendedText, c.appended) << c.what;
    }
    EXPECT_EQ(DefinitionCalls(), 0u) << c.what;
  }
}

// A zeroed control has no session, yet the missing exists list is still reported, so that check
// comes first.
TEST_F(DefinitionChecksTest, AMissingExistsListIsRefusedBeforeTheSession) {
  KQControlStruct noSession{};
  OwnedStatus status;
  EXPECT_EQ(
      KQGetMultipleFields(&noSession, kOrders, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
      2);
  EXPECT_EQ(Numbers(status), std::vector<int>{KQ_ERROR_EXISTS_LIST_MISSING});
  // With a null status list as well, the call returns 4 and has nowhere to report.
  EXPECT_EQ(
      KQGetMultipleFields(&control_, kOrders, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      4);
}

TEST_F(DefinitionChecksTest, PermissionsMayBeEmptyOnlyForControlFields) {
  // A keyword default passes the type rule of a character field. (This
  // first change also makes the administration queue's first contact, whose
  // key exchange starts the status list afresh.)
  KQInternalId keywordField = 0;
  KQValueStruct keyword{};
  keyword.dataType = KQ_DATA_TYPE_KEYWORD;
  KQPermissionStruct everyone{0, 1};
  KQPermissionList permissions{1, &everyone};
  OwnedStatus first;
  EXPECT_EQ(KQCreateField(&control_, kOrders, &keywordField, 0, "k", nullptr, KQ_DATA_TYPE_CHAR, 1,
                          1, 0, &keyword, &permissions, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, &first),
            0)
      << Describe(first);

  // An empty permission list: a warning for a character field, while data type 32 is accepted with
  // no status.
  KQPermissionList none{0, nullptr};
  const struct {
    uint32_t dataType;
    int result;
    std::vector<int> numbers;
  } cases[] = {{KQ_DATA_TYPE_CHAR, 1, {KQ_WARN_NO_PERMISSIONS}}, {32, 0, {}}};
  for (const auto &c : cases) {
    KQInternalId id = 0;
    OwnedStatus status;
    EXPECT_EQ(KQCreateField(&control_, kOrders, &id, 0, "f", nullptr, c.dataType, 1, 1, 0, nullptr,
                            &none, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
              c.result)
        << c.dataType;
    EXPECT_EQ(Numbers(status), c.numbers) << c.dataType;
    // The id is filled in both cases, so the warning does not stop the create.
    EXPECT_NE(id, 0u) << "created despite the warning";
  }
}

// A change of a field does not name its data type: a default it gives is
// checked as a value (111) and, as a text, for its length (180), not
// against the data type it happens to carry. The same for a change of
// several fields.
TEST_F(DefinitionChecksTest, AChangedDefaultIsCheckedAsAValue) {
  KQAttachStruct logo{};
  logo.name = const_cast<char *>("logo.png");
  // 256 't' is too long for a text default; 300 'd' passes because a display value is not checked
  // for length.
  std::string longText(256, 't'), longDisplay(300, 'd'), view = "view";
  // Makes a zeroed value of the given type for the cases below.
  auto value = [](uint32_t type) {
    KQValueStruct v{};
    v.dataType = type;
    return v;
  };
  KQValueStruct attachment = value(KQ_DATA_TYPE_ATTACH);
  attachment.u.attachVal = &logo;
  KQValueStruct viewValue = value(KQ_DATA_TYPE_VIEW);
  viewValue.u.viewVal = view.data();
  KQValueStruct display = value(KQ_DATA_TYPE_DISPLAY);
  display.u.displayVal = longDisplay.data();
  KQValueStruct text = value(KQ_DATA_TYPE_CHAR);
  text.u.charVal = longText.data();
  // An attachment with no name draws two statuses: bad default, then missing name.
  KQAttachStruct unnamed{};
  KQValueStruct badAttachment = value(KQ_DATA_TYPE_ATTACH);
  badAttachment.u.attachVal = &unnamed;
  const struct {
    const char *what;
    KQValueStruct value;
    std::vector<int> numbers;  // none: the change is sent
  } cases[] = {
      {"an attachment", attachment, {}},
      {"a view", viewValue, {}},
      {"a display text of 300", display, {}},
      {"a text of 256", text, {KQ_ERROR_DEFAULT_TEXT_TOO_LONG}},
      {"an attachment without a name",
       badAttachment,
       {KQ_ERROR_BAD_DEFAULT_VALUE, KQ_ERROR_NAME_MISSING}},
  };
  // Field 8 of kOrders is the field changed in every case.
  KQInternalId field = 8;
  KQInternalIdList fields{1, &field};
  for (const auto &c : cases) {
    KQValueStruct given = c.value;
    KQValueStruct *pointers[] = {&given};
    KQValuePtrList several{1, pointers};
    using Change = std::function<int(KQStatusList *)>;
    // Each case runs through both the single-field change and the several-fields change, each
    // paired with the procedure whose sends CallsOf counts.
    const std::pair<uint32_t, Change> changes[] = {
        {13,
         [&](KQStatusList *status) {
           return KQSetField(&control_, kOrders, field, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &given, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                             nullptr, status);
         }},
        {152,
         [&](KQStatusList *status) {
           // The per-field output is required, so it is given and released here, inside the call.
           KQStatusListList perField{};
           const int result =
               KQSetMultipleFields(&control_, kOrders, &fields, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, &several, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, &perField, status);
           FreeKQStatusListList(&perField, 0);
           return result;
         }},
    };
    for (const auto &[procedure, change] : changes) {
      loopback_.ClearCalls();
      OwnedStatus status;
      const int result = change(&status);
      EXPECT_EQ(Numbers(status), c.numbers) << c.what << ", procedure " << procedure;
      // A case with no expected statuses returns 0 and sends one call; a refused case returns 2
      // and sends none.
      EXPECT_EQ(result, c.numbers.empty() ? 0 : 2) << c.what << ", procedure " << procedure;
      EXPECT_EQ(CallsOf(procedure), c.numbers.empty() ? 1u : 0u)
          << c.what << ", procedure " << procedure;
    }
  }
}

}  // namespace
}  // namespace kq::test
