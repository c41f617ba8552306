// Definitions end to end at servers of every protocol version 7 to 20:
// the loopback server reads and writes each version's own records, so
// the library's conversion of every call down to the server's version, and
// of its reply back, meets a peer that never used the library's steps.
// Forms, fields, views, filters, active links, escalations and character
// menus are created, read and listed, and a qualifier is loaded against a
// form's fields and view; a call the version lacks is refused with 288
// before anything is sent.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/definition/definition_fixture.h"
#include "kq/codecs.h"
#include "kq/menus.h"
#include "kq/message_numbers.h"
#include "kq/workflow.h"
#include "server/workflow_store.h"
#include "stubs/client_stubs.h"

namespace kq::test {
namespace {

// Names and ids used across the suite; the three field ids match the form that SetUp defines.
constexpr char kParts[] = "Parts";
constexpr char kOrdersView[] = "Default Admin View";
constexpr uint32_t kStatusField = 7;
constexpr uint32_t kDescriptionField = 8;
constexpr uint32_t kQuantityField = 536870913;
// The version where KQCreateMultipleFields starts to reach the server; below it the library
// refuses the call itself.
constexpr uint32_t kFirstVersionWithSeveralFieldsCreated = 13;

// Runs every test once per protocol version given by the suite's parameter.
class OlderDefinitionsTest : public DefinitionTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    // The base SetUp comes first, so that server_ exists when the workflow store is built on it.
    DefinitionTest::SetUp();
    workflow_ = std::make_unique<WorkflowStore>(*server_);
    // Orders gets four fields: Request ID (id 1), Status (an enum, "New" = 0 and "Closed" = 1),
    // Description and Quantity. It also gets one view, whose labels qualifiers are resolved
    // against.
    definitions_->DefineForm(kOrders,
                             {{1, KQ_DATA_TYPE_CHAR, "Request ID", {}},
                              {kStatusField, KQ_DATA_TYPE_ENUM, "Status", {"New", "Closed"}},
                              {kDescriptionField, KQ_DATA_TYPE_CHAR, "Description", {}},
                              {kQuantityField, KQ_DATA_TYPE_INTEGER, "Quantity", {}}},
                             {kOrdersView});
  }
  void TearDown() override {
    // The workflow store was built on the server, so it is released before the base teardown, the
    // reverse of SetUp's order.
    workflow_.reset();
    DefinitionTest::TearDown();
  }
  // The base fixture takes the version under test from here as the highest one.
  uint32_t HighestVersion() const override { return GetParam(); }

  // A qualifier typed as a user would, loaded against "Orders" and the
  // labels of its view.
  void LoadQualifier(const char *text, KQQualifierStruct &qualifier) {
    OwnedStatus status;
    // Fatal assertions need a void function. Callers wrap this helper in ASSERT_NO_FATAL_FAILURE
    // so that a failed load stops the test.
    ASSERT_EQ(KQLoadKQQualifierStruct(&control_, kOrders, kOrdersView, text, &qualifier, &status),
              0)
        << Describe(status);
  }
  // A qualifier in the server's text form, to compare trees.
  std::string QualifierText(KQQualifierStruct &qualifier) {
    char *text = nullptr;
    OwnedStatus status;
    // EXPECT, since this helper returns a value. A null text gives an empty string, so a failed
    // encoding still compares unequal to a good one.
    EXPECT_EQ(KQEncodeKQQualifierStruct(&control_, &qualifier, &text, &status), 0)
        << Describe(status);
    // Copied before KQFree releases the library's buffer.
    const std::string copy = text != nullptr ? text : "";
    KQFree(text);
    return copy;
  }
  // The names a list call hands back.
  static std::vector<std::string> Names(const KQNameList &names) {
    // Each KQNameType item converts to a string by its terminating NUL; numItems bounds the range.
    return std::vector<std::string>(names.items, names.items + names.numItems);
  }

  // Gives direct access to the loopback server's workflow records, such as a filter's enable flag.
  std::unique_ptr<WorkflowStore> workflow_;
};

// A value assignment of a character text to a field.
class SetFields {
 public:
  // text_ is declared before assign_, so it is built first, and charVal can point at its
  // characters.
  SetFields(uint32_t field, const char *text) : text_(text) {
    assign_.fieldId = field;
    assign_.assignment.assignType = KQ_ASSIGN_VALUE;
    assign_.assignment.u.value.dataType = KQ_DATA_TYPE_CHAR;
    assign_.assignment.u.value.u.charVal = text_.data();
  }
  KQSetFieldsActionStruct get() {
    KQSetFieldsActionStruct action{};
    // The action points at assign_ inside this object, so the SetFields must outlive every call
    // that uses the action.
    action.fieldList = KQFieldAssignList{1, &assign_};
    return action;
  }

 private:
  std::string text_;
  KQFieldAssignStruct assign_{};
};

TEST_P(OlderDefinitionsTest, FormsAreCreatedReadAndListed) {
  KQCompoundSchema regular{};
  regular.schemaType = KQ_SCHEMA_REGULAR;
  OwnedStatus created;
  // The help and owner given here are read back below.
  ASSERT_EQ(KQCreateSchema(&control_, kParts, &regular, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, "spare parts", "Ann", nullptr,
                           nullptr, nullptr, &created),
            0)
      << Describe(created);

  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListSchema(&control_, 0, 0, nullptr, nullptr, nullptr, &names, &listed), 0)
      << Describe(listed);
  // Both the form SetUp defined and the new one are listed.
  EXPECT_EQ(Names(names), (std::vector<std::string>{kOrders, kParts}));
  FreeKQNameList(&names, false);

  KQCompoundSchema kind{};
  char *help = nullptr;
  // Filled with "stale" so that the later check shows the call overwrote the owner.
  KQNameType owner = "stale";
  KQTimestamp changed = 0;
  OwnedStatus read;
  ASSERT_EQ(KQGetSchema(&control_, kParts, &kind, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, &help, &changed, owner,
                        nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_EQ(kind.schemaType, KQ_SCHEMA_REGULAR);
  EXPECT_STREQ(help, "spare parts");
  EXPECT_STREQ(owner, "Ann");
  // The loopback server gives the new form a change time of 1.
  EXPECT_EQ(changed, 1);
  KQFree(help);

  OwnedStatus missing;
  EXPECT_EQ(KQGetSchema(&control_, "Nowhere", &kind, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, &missing),
            2);
  // The server's own error number comes back with result 2, so the library does not turn a miss
  // into an empty success.
  EXPECT_EQ(Numbers(missing), std::vector<int>{kNoSuchForm});
}

TEST_P(OlderDefinitionsTest, FieldsAreCreatedReadAndListed) {
  KQFieldLimitStruct digits{};
  digits.dataType = KQ_DATA_TYPE_CHAR;
  digits.u.charLimits.maxLength = 20;
  digits.u.charLimits.menuStyle = 1;
  digits.u.charLimits.qbeMatchOperation = 3;
  std::strcpy(digits.u.charLimits.charMenu, "Serials");
  digits.u.charLimits.pattern = const_cast<char *>("$DIGIT$");
  // Two permissions, group 0 with 1 and group 3 with 2; the second is checked on read-back.
  KQPermissionStruct groups[] = {{0, 1}, {3, 2}};
  KQPermissionList permissions{2, groups};
  KQInternalId id = 0;
  OwnedStatus created;
  // id goes in as 0 and comes back set by the server.
  ASSERT_EQ(KQCreateField(&control_, kOrders, &id, 0, "Serial", nullptr, KQ_DATA_TYPE_CHAR, 1, 2, 0,
                          nullptr, &permissions, &digits, nullptr, "serial number", "Ann", nullptr,
                          nullptr, &created),
            0)
      << Describe(created);
  EXPECT_EQ(id, kQuantityField + 1);  // the server's choice

  KQInternalIdList ids{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListField(&control_, kOrders, 1, 0, nullptr, &ids, &listed), 0)
      << Describe(listed);
  EXPECT_EQ(std::vector<uint32_t>(ids.items, ids.items + ids.numItems),
            (std::vector<uint32_t>{1, kStatusField, kDescriptionField, kQuantityField, id}));
  FreeKQInternalIdList(&ids, false);

  KQNameType name = "";
  unsigned int dataType = 0, option = 0, createMode = 0;
  KQPermissionList readPermissions{};
  KQFieldLimitStruct limit{};
  char *help = nullptr;
  KQNameType owner = "";
  OwnedStatus read;
  // Null outputs are not asked for; every non-null output is checked below and the allocated ones
  // are freed.
  ASSERT_EQ(KQGetField(&control_, kOrders, id, name, nullptr, &dataType, &option, &createMode,
                       nullptr, nullptr, &readPermissions, nullptr, &limit, nullptr, &help, nullptr,
                       owner, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_STREQ(name, "Serial");
  EXPECT_EQ(dataType, KQ_DATA_TYPE_CHAR);
  EXPECT_EQ(option, 1u);
  EXPECT_EQ(createMode, 2u);
  ASSERT_EQ(readPermissions.numItems, 2u);
  EXPECT_EQ(readPermissions.items[1].groupId, 3u);
  EXPECT_EQ(readPermissions.items[1].permissions, 2u);
  ASSERT_EQ(limit.dataType, KQ_DATA_TYPE_CHAR);
  EXPECT_EQ(limit.u.charLimits.maxLength, 20u);
  EXPECT_EQ(limit.u.charLimits.qbeMatchOperation, 3u);
  EXPECT_STREQ(limit.u.charLimits.charMenu, "Serials");
  EXPECT_STREQ(limit.u.charLimits.pattern, "$DIGIT$");
  EXPECT_STREQ(help, "serial number");
  EXPECT_STREQ(owner, "Ann");
  // Each list and the limit's pattern were allocated by the library and go back through its Free
  // functions.
  FreeKQPermissionList(&readPermissions, false);
  FreeKQFieldLimitStruct(&limit, false);
  KQFree(help);

  // An enumerated field's values come with its limits.
  OwnedStatus limits;
  ASSERT_EQ(KQGetField(&control_, kOrders, kStatusField, name, nullptr, &dataType, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, &limit, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, &limits),
            0)
      << Describe(limits);
  EXPECT_STREQ(name, "Status");
  ASSERT_EQ(limit.dataType, KQ_DATA_TYPE_ENUM);
  // An enum defined with names, as in SetUp, comes back in regular style with the names in their
  // order.
  ASSERT_EQ(limit.u.enumLimits.listStyle, KQ_ENUM_STYLE_REGULAR);
  EXPECT_EQ(Names(limit.u.enumLimits.u.regularList), (std::vector<std::string>{"New", "Closed"}));
  FreeKQFieldLimitStruct(&limit, false);

  // A field the form lacks: the server's error, not an empty success.
  OwnedStatus missing;
  EXPECT_EQ(KQGetField(&control_, kOrders, 99, name, nullptr, &dataType, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, &missing),
            2);
  EXPECT_EQ(Numbers(missing), std::vector<int>{kNoSuchField});
}

TEST_P(OlderDefinitionsTest, ViewsAreCreatedReadAndListed) {
  KQInternalId id = 0;
  OwnedStatus created;
  // The locale is given empty and the type as 0, the defaults the lossy-member test relies on.
  ASSERT_EQ(KQCreateVUI(&control_, kOrders, &id, "Compact", "", 0, nullptr, "a short view", "Ann",
                        nullptr, nullptr, &created),
            0)
      << Describe(created);
  // SetUp's view holds id 1, so the new one gets 2.
  EXPECT_EQ(id, 2u);

  KQInternalIdList ids{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListVUI(&control_, kOrders, 0, nullptr, &ids, &listed), 0) << Describe(listed);
  EXPECT_EQ(std::vector<uint32_t>(ids.items, ids.items + ids.numItems),
            (std::vector<uint32_t>{1, 2}));
  FreeKQInternalIdList(&ids, false);

  KQNameType name = "";
  char *help = nullptr;
  KQNameType owner = "";
  KQPropList properties{};
  OwnedStatus read;
  ASSERT_EQ(KQGetVUI(&control_, kOrders, id, name, nullptr, nullptr, &properties, &help, nullptr,
                     owner, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_STREQ(name, "Compact");
  EXPECT_STREQ(help, "a short view");
  EXPECT_STREQ(owner, "Ann");
  ASSERT_EQ(properties.numItems, 1u);  // the label
  // The single property is the view's label, equal to its name.
  EXPECT_STREQ(properties.items[0].value.u.charVal, "Compact");
  FreeKQPropList(&properties, false);
  KQFree(help);
}

TEST_P(OlderDefinitionsTest, AQualifierIsLoadedAgainstTheFormsFieldsAndView) {
  KQQualifierStruct qualifier{};
  // Labels resolve to field ids through the view. "Closed" becomes enum value 1, from its place in
  // SetUp's list. 3 stays an integer because Quantity is an integer field.
  ASSERT_NO_FATAL_FAILURE(LoadQualifier("'Status' = \"Closed\" AND 'Quantity' > 3", qualifier));
  ASSERT_EQ(qualifier.operation, KQ_QUALIFIER_AND);
  const KQRelOpStruct *status = qualifier.u.andor.left->u.relOp;
  EXPECT_EQ(status->left.u.fieldId, kStatusField);
  EXPECT_EQ(status->right.u.value.dataType, KQ_DATA_TYPE_ENUM);
  EXPECT_EQ(status->right.u.value.u.enumVal, 1u);  // "Closed"
  const KQRelOpStruct *quantity = qualifier.u.andor.right->u.relOp;
  EXPECT_EQ(quantity->operation, KQ_RELATION_GREATER);
  EXPECT_EQ(quantity->left.u.fieldId, kQuantityField);
  EXPECT_EQ(quantity->right.u.value.u.intVal, 3);
  FreeKQQualifierStruct(&qualifier, false);
}

TEST_P(OlderDefinitionsTest, FiltersAreCreatedReadAndListed) {
  KQQualifierStruct query{};
  ASSERT_NO_FATAL_FAILURE(LoadQualifier("'Status' = \"Closed\"", query));
  // done must stay alive until KQCreateFilter returns, since actions[1] points into it.
  SetFields done(kDescriptionField, "done");
  KQFilterActionStruct actions[2] = {};
  actions[0].action = KQ_FILTER_ACTION_LOG;
  actions[0].u.logFile = const_cast<char *>("route.log");
  actions[1].action = KQ_FILTER_ACTION_SET_FIELDS;
  actions[1].u.setFields = done.get();
  KQFilterActionList ifActions{2, actions};
  Forms forms({kOrders});
  OwnedStatus created;
  // Order 10, operation mask 3 and enable 1 are checked on read-back.
  ASSERT_EQ(KQCreateFilter(&control_, "Route", 10, forms.get(), 3, 1, &query, &ifActions, nullptr,
                           "routes orders", "Ann", nullptr, nullptr, 0, nullptr, nullptr, &created),
            0)
      << Describe(created);

  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListFilter(&control_, kOrders, 0, nullptr, &names, &listed), 0)
      << Describe(listed);
  EXPECT_EQ(Names(names), std::vector<std::string>{"Route"});
  FreeKQNameList(&names, false);

  unsigned int order = 0, operations = 0, enable = 0;
  KQWorkflowConnectStruct readForms{};
  KQQualifierStruct readQuery{};
  KQFilterActionList readActions{};
  char *help = nullptr;
  KQNameType owner = "";
  OwnedStatus read;
  ASSERT_EQ(KQGetFilter(&control_, "Route", &order, &readForms, &operations, &enable, &readQuery,
                        &readActions, nullptr, &help, nullptr, owner, nullptr, nullptr, nullptr,
                        nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_EQ(order, 10u);
  EXPECT_EQ(operations, 3u);
  EXPECT_EQ(enable, 1u);
  ASSERT_EQ(readForms.type, 1u);
  EXPECT_EQ(Names(*readForms.u.schemaList), std::vector<std::string>{kOrders});
  // Qualifier trees are compared through their server text, because the read tree and the loaded
  // tree are separate pointer structures.
  EXPECT_EQ(QualifierText(readQuery), QualifierText(query));
  ASSERT_EQ(readActions.numItems, 2u);
  EXPECT_STREQ(readActions.items[0].u.logFile, "route.log");
  const KQFieldAssignList &assigned = readActions.items[1].u.setFields.fieldList;
  ASSERT_EQ(assigned.numItems, 1u);
  EXPECT_EQ(assigned.items[0].fieldId, kDescriptionField);
  EXPECT_STREQ(assigned.items[0].assignment.u.value.u.charVal, "done");
  EXPECT_STREQ(help, "routes orders");
  EXPECT_STREQ(owner, "Ann");
  // Every output the call allocated is freed, and so is the qualifier loaded above.
  FreeKQWorkflowConnectStruct(&readForms, false);
  FreeKQQualifierStruct(&readQuery, false);
  FreeKQFilterActionList(&readActions, false);
  FreeKQQualifierStruct(&query, false);
  KQFree(help);
}

TEST_P(OlderDefinitionsTest, ActiveLinksAreCreatedReadAndListed) {
  KQQualifierStruct query{};
  ASSERT_NO_FATAL_FAILURE(LoadQualifier("'Quantity' > 3", query));
  KQActiveLinkActionStruct actions[2] = {};
  actions[0].action = KQ_ACTIVE_LINK_ACTION_MESSAGE;
  // A warning message with number 10001 and its text, both checked on read-back.
  actions[0].u.message =
      KQMessageStruct{KQ_MESSAGE_WARNING, 10001, const_cast<char *>("a large order"), 0};
  actions[1].action = KQ_ACTIVE_LINK_ACTION_PROCESS;
  actions[1].u.process = const_cast<char *>("notify stock");
  KQActiveLinkActionList ifActions{2, actions};
  KQInternalId everyone[] = {0};
  KQInternalIdList groups{1, everyone};
  // Focus is the Quantity field and control is 0. The focus must come back unchanged.
  KQInternalId focus = kQuantityField, control = 0;
  Forms forms({kOrders});
  OwnedStatus created;
  // Order 5 and execute mask 4 are checked on read-back; the group list holds only group 0.
  ASSERT_EQ(KQCreateActiveLink(&control_, "Warn", 5, forms.get(), &groups, 4, &control, &focus, 1,
                               &query, &ifActions, nullptr, "warns of large orders", "Ann", nullptr,
                               nullptr, 0, nullptr, nullptr, &created),
            0)
      << Describe(created);

  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListActiveLink(&control_, kOrders, 0, nullptr, &names, &listed), 0)
      << Describe(listed);
  EXPECT_EQ(Names(names), std::vector<std::string>{"Warn"});
  FreeKQNameList(&names, false);

  unsigned int order = 0, executeMask = 0, enable = 0;
  KQWorkflowConnectStruct readForms{};
  KQInternalIdList readGroups{};
  KQInternalId readFocus = 0;
  KQQualifierStruct readQuery{};
  KQActiveLinkActionList readActions{};
  char *help = nullptr;
  OwnedStatus read;
  ASSERT_EQ(
      KQGetActiveLink(&control_, "Warn", &order, &readForms, nullptr, &readGroups, &executeMask,
                      nullptr, &readFocus, &enable, &readQuery, &readActions, nullptr, &help,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &read),
      0)
      << Describe(read);
  EXPECT_EQ(order, 5u);
  EXPECT_EQ(executeMask, 4u);
  EXPECT_EQ(readFocus, kQuantityField);
  EXPECT_EQ(enable, 1u);
  ASSERT_EQ(readForms.type, 1u);
  EXPECT_EQ(Names(*readForms.u.schemaList), std::vector<std::string>{kOrders});
  // The group list returns as given, one group with id 0.
  EXPECT_EQ(std::vector<uint32_t>(readGroups.items, readGroups.items + readGroups.numItems),
            std::vector<uint32_t>{0});
  EXPECT_EQ(QualifierText(readQuery), QualifierText(query));
  ASSERT_EQ(readActions.numItems, 2u);
  EXPECT_EQ(readActions.items[0].u.message.messageNum, 10001);
  EXPECT_STREQ(readActions.items[0].u.message.messageText, "a large order");
  EXPECT_STREQ(readActions.items[1].u.process, "notify stock");
  EXPECT_STREQ(help, "warns of large orders");
  FreeKQWorkflowConnectStruct(&readForms, false);
  FreeKQInternalIdList(&readGroups, false);
  FreeKQQualifierStruct(&readQuery, false);
  FreeKQActiveLinkActionList(&readActions, false);
  FreeKQQualifierStruct(&query, false);
  KQFree(help);
}

TEST_P(OlderDefinitionsTest, EscalationsAreCreatedReadAndListed) {
  KQQualifierStruct query{};
  ASSERT_NO_FATAL_FAILURE(LoadQualifier("'Status' = \"New\"", query));
  LogActions log(1, "late.log");
  KQEscalationTmStruct every{};
  every.escalationTmType = KQ_ESCALATION_TIME_INTERVAL;
  // An interval escalation every 600, read back with the same type and value.
  every.u.interval = 600;
  Forms forms({kOrders});
  OwnedStatus created;
  // log.get() supplies the one log action, which is read back as "late.log".
  ASSERT_EQ(
      KQCreateEscalation(&control_, "Late", &every, forms.get(), 1, &query, log.get(), nullptr,
                         "orders left new", nullptr, nullptr, nullptr, nullptr, &created),
      0)
      << Describe(created);

  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListEscalation(&control_, kOrders, 0, nullptr, &names, &listed), 0)
      << Describe(listed);
  EXPECT_EQ(Names(names), std::vector<std::string>{"Late"});
  FreeKQNameList(&names, false);

  KQEscalationTmStruct time{};
  KQWorkflowConnectStruct readForms{};
  KQQualifierStruct readQuery{};
  KQFilterActionList readActions{};
  char *help = nullptr;
  OwnedStatus read;
  ASSERT_EQ(KQGetEscalation(&control_, "Late", &time, &readForms, nullptr, &readQuery, &readActions,
                            nullptr, &help, nullptr, nullptr, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  EXPECT_EQ(time.escalationTmType, KQ_ESCALATION_TIME_INTERVAL);
  EXPECT_EQ(time.u.interval, 600);
  ASSERT_EQ(readForms.type, 1u);
  EXPECT_EQ(Names(*readForms.u.schemaList), std::vector<std::string>{kOrders});
  EXPECT_EQ(QualifierText(readQuery), QualifierText(query));
  ASSERT_EQ(readActions.numItems, 1u);
  EXPECT_STREQ(readActions.items[0].u.logFile, "late.log");
  EXPECT_STREQ(help, "orders left new");
  FreeKQWorkflowConnectStruct(&readForms, false);
  FreeKQQualifierStruct(&readQuery, false);
  FreeKQFilterActionList(&readActions, false);
  FreeKQQualifierStruct(&query, false);
  KQFree(help);
}

TEST_P(OlderDefinitionsTest, MenusAreCreatedReadAndListed) {
  KQCharMenuItemStruct items[2] = {};
  std::strcpy(items[0].label, "Red");
  items[0].item.itemType = KQ_MENU_ITEM_VALUE;
  items[0].item.u.value = const_cast<char *>("R");
  std::strcpy(items[1].label, "Blue");
  items[1].item.itemType = KQ_MENU_ITEM_VALUE;
  items[1].item.u.value = const_cast<char *>("B");
  KQCharMenuStruct menu{};
  menu.menuType = KQ_CHAR_MENU_LIST;
  menu.u.menuList = KQCharMenuList{2, items};
  OwnedStatus created;
  // Refresh 2 is checked on read-back, together with the two labelled values.
  ASSERT_EQ(KQCreateCharMenu(&control_, "Colours", 2, &menu, "the colours", "Ann", nullptr, nullptr,
                             nullptr, &created),
            0)
      << Describe(created);

  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListCharMenu(&control_, 0, nullptr, nullptr, nullptr, &names, &listed), 0)
      << Describe(listed);
  EXPECT_EQ(Names(names), std::vector<std::string>{"Colours"});
  FreeKQNameList(&names, false);

  unsigned int refresh = 0;
  KQCharMenuStruct read{};
  char *help = nullptr;
  KQNameType owner = "";
  OwnedStatus status;
  ASSERT_EQ(KQGetCharMenu(&control_, "Colours", &refresh, &read, &help, nullptr, owner, nullptr,
                          nullptr, nullptr, &status),
            0)
      << Describe(status);
  EXPECT_EQ(refresh, 2u);
  ASSERT_EQ(read.menuType, KQ_CHAR_MENU_LIST);
  ASSERT_EQ(read.u.menuList.numItems, 2u);
  // Checking the second item shows the list keeps both items and their order.
  EXPECT_STREQ(read.u.menuList.items[1].label, "Blue");
  EXPECT_STREQ(read.u.menuList.items[1].item.u.value, "B");
  EXPECT_STREQ(help, "the colours");
  EXPECT_STREQ(owner, "Ann");
  FreeKQCharMenuStruct(&read, false);
  KQFree(help);
}

// Creating several fields in one call came with version 13: an older server
// is never asked, the library refuses the call itself.
TEST_P(OlderDefinitionsTest, SeveralFieldsAreCreatedAndChangedAtOnceFromVersion13On) {
  KQInternalId wanted[] = {0, 0};
  KQInternalIdList ids{2, wanted};
  KQBoolean notReserved[] = {0, 0};
  KQBooleanList reserved{2, notReserved};
  KQNameType names[] = {"Width", "Height"};
  KQNameType *namePointers[] = {&names[0], &names[1]};
  KQNamePtrList fieldNames{2, namePointers};
  KQFieldMappingStruct regular[2] = {};
  for (KQFieldMappingStruct &mapping : regular) mapping.fieldType = KQ_FIELD_MAPPING_REGULAR;
  KQFieldMappingList mappings{2, regular};
  unsigned int types[] = {KQ_DATA_TYPE_INTEGER, KQ_DATA_TYPE_INTEGER};
  unsigned int ones[] = {1, 1}, zeroes[] = {0, 0};
  KQUnsignedIntList dataTypes{2, types}, options{2, ones}, modes{2, ones}, bits{2, zeroes};
  OwnedStatus status;
  // Zero ids ask the server to choose, and the call replaces ids with the server's list. Only the
  // success branch frees that list.
  const int result = KQCreateMultipleFields(
      &control_, kOrders, &ids, &reserved, &fieldNames, &mappings, &dataTypes, &options, &modes,
      &bits, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
  // Only from version 13 does the call reach the server; below it the library refuses it unsent.
  if (HighestVersion() >= kFirstVersionWithSeveralFieldsCreated) {
    ASSERT_EQ(result, 0) << Describe(status);
    EXPECT_EQ(std::vector<uint32_t>(ids.items, ids.items + ids.numItems),
              (std::vector<uint32_t>{kQuantityField + 1, kQuantityField + 2}));
    EXPECT_EQ(definitions_->FieldName(kOrders, kQuantityField + 2), "Height");
    FreeKQInternalIdList(&ids, false);  // the server's list

    // Changed at once: the second one renamed, the first one's help given.
    KQInternalId made[] = {kQuantityField + 1, kQuantityField + 2};
    KQInternalIdList changed{2, made};
    KQNameType depth = "Depth";
    // A null entry leaves that field unchanged: the first field keeps its name and the second gets
    // "Depth".
    KQNameType *newNames[] = {nullptr, &depth};
    KQNamePtrList renames{2, newNames};
    char help[] = "in millimetres";
    // Help only for the first field; the null keeps the second field's help as it was.
    char *helpItems[] = {help, nullptr};
    KQTextStringList helpTexts{2, helpItems};
    KQStatusListList perField{};
    OwnedStatus set;
    ASSERT_EQ(KQSetMultipleFields(&control_, kOrders, &changed, &renames, nullptr, nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr, nullptr, &helpTexts, nullptr,
                                  nullptr, nullptr, nullptr, &perField, &set),
              0)
        << Describe(set);
    // One status list comes back per field changed.
    EXPECT_EQ(perField.numItems, 2u);
    FreeKQStatusListList(&perField, false);
    EXPECT_EQ(definitions_->FieldName(kOrders, kQuantityField + 2), "Depth");
  } else {
    EXPECT_EQ(result, 2);
    EXPECT_EQ(Numbers(status), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
    // No call reached the server, so the refusal came from the library alone.
    EXPECT_EQ(CallsOf(KQCREATEMULTIPLEFIELDS), 0u);
  }
}

TEST_P(OlderDefinitionsTest, ChangesAndDeletesReachTheServer) {
  OwnedStatus form;
  ASSERT_EQ(KQSetSchema(&control_, kOrders, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, "orders of parts", nullptr,
                        nullptr, nullptr, 0, nullptr, &form),
            0)
      << Describe(form);
  EXPECT_EQ(definitions_->FormHelp(kOrders), "orders of parts");

  OwnedStatus field;
  ASSERT_EQ(KQSetField(&control_, kOrders, kDescriptionField, "Summary", nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                       nullptr, &field),
            0)
      << Describe(field);
  EXPECT_EQ(definitions_->FieldName(kOrders, kDescriptionField), "Summary");

  LogActions log(1);
  Forms forms({kOrders});
  OwnedStatus created;
  ASSERT_EQ(KQCreateFilter(&control_, "Route", 10, forms.get(), 3, 1, nullptr, log.get(), nullptr,
                           nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &created),
            0)
      << Describe(created);
  // disabled holds 0 and is passed as the new enable flag, which the next check reads straight
  // from the store.
  unsigned int order = 20, disabled = 0;
  OwnedStatus changed;
  ASSERT_EQ(KQSetFilter(&control_, "Route", nullptr, &order, nullptr, nullptr, &disabled, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &changed),
            0)
      << Describe(changed);
  EXPECT_EQ(workflow_->Enable("Route"), 0u);
  unsigned int readOrder = 0;
  OwnedStatus read;
  ASSERT_EQ(KQGetFilter(&control_, "Route", &readOrder, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &read),
            0)
      << Describe(read);
  EXPECT_EQ(readOrder, 20u);

  OwnedStatus filterGone, fieldGone, formGone;
  ASSERT_EQ(KQDeleteFilter(&control_, "Route", 0, nullptr, &filterGone), 0) << Describe(filterGone);
  // After the delete the store has no record, so Enable has no value at all, not 0.
  EXPECT_EQ(workflow_->Enable("Route"), std::nullopt);
  ASSERT_EQ(KQDeleteField(&control_, kOrders, kDescriptionField, 0, &fieldGone), 0)
      << Describe(fieldGone);
  // Once the field is deleted, the store gives an empty name for its id.
  EXPECT_EQ(definitions_->FieldName(kOrders, kDescriptionField), "");
  ASSERT_EQ(KQDeleteSchema(&control_, kOrders, 0, nullptr, &formGone), 0) << Describe(formGone);
  EXPECT_FALSE(entries_->HasForm(kOrders));
}

// The get-several calls came with version 8: version 7 is never asked.
TEST_P(OlderDefinitionsTest, SeveralDefinitionsAreReadAtOnceFromVersion8On) {
  LogActions log(1);
  Forms forms({kOrders});
  OwnedStatus created;
  ASSERT_EQ(
      KQCreateFilter(&control_, "Route", 10, forms.get(), 3, 1, nullptr, log.get(), nullptr,
                     "routes orders", nullptr, nullptr, nullptr, 0, nullptr, nullptr, &created),
      0)
      << Describe(created);

  KQBooleanList exists{};
  KQNameList names{};
  KQTextStringList helpTexts{};
  OwnedStatus schemas;
  // Asking for every form gives one entry per form; only Orders exists here.
  const int schemasRead = KQGetMultipleSchemas(
      &control_, 0, nullptr, nullptr, nullptr, &exists, &names, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &helpTexts, nullptr, nullptr,
      nullptr, nullptr, nullptr, &schemas);
  KQBooleanList filterExists{};
  KQUnsignedIntList enables{};
  KQTextStringList filterHelp{};
  OwnedStatus filters;
  const int filtersRead =
      KQGetMultipleFilters(&control_, 0, nullptr, &filterExists, nullptr, nullptr, nullptr, nullptr,
                           &enables, nullptr, nullptr, nullptr, &filterHelp, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, &filters);
  if (HighestVersion() >= 8) {
    ASSERT_EQ(schemasRead, 0) << Describe(schemas);
    EXPECT_EQ(Names(names), std::vector<std::string>{kOrders});
    ASSERT_EQ(exists.numItems, 1u);
    // One entry for the one form, marked as existing.
    EXPECT_EQ(exists.items[0], 1);
    ASSERT_EQ(filtersRead, 0) << Describe(filters);
    ASSERT_EQ(enables.numItems, 1u);
    EXPECT_EQ(enables.items[0], 1u);
    ASSERT_EQ(filterHelp.numItems, 1u);
    EXPECT_STREQ(filterHelp.items[0], "routes orders");
  } else {
    EXPECT_EQ(schemasRead, 2);
    EXPECT_EQ(Numbers(schemas), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
    EXPECT_EQ(filtersRead, 2);
    EXPECT_EQ(Numbers(filters), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
    // Neither procedure reached the server below version 8.
    EXPECT_EQ(CallsOf(KQGETMULTIPLESCHEMAS) + CallsOf(KQGETMULTIPLEFILTERS), 0u);
  }
  // Freed in both branches; after a refusal the lists are still as zero-initialized above.
  FreeKQBooleanList(&exists, false);
  FreeKQNameList(&names, false);
  FreeKQTextStringList(&helpTexts, false);
  FreeKQBooleanList(&filterExists, false);
  FreeKQUnsignedIntList(&enables, false);
  FreeKQTextStringList(&filterHelp, false);
}

// Export and import, the form list with aliases, field names, several
// fields at once, and a view changed and deleted, at every version that has
// their procedures (version 7's form list with aliases is the plain list's,
// and KQUnImport came with version 10).
TEST_P(OlderDefinitionsTest, ExportsImportsAndTheOtherFormCallsAreServed) {
  KQStructItemStruct item{1, "Orders", {0, nullptr}};
  KQStructItemList items{1, &item};
  char *text = nullptr;
  OwnedStatus exported;
  ASSERT_EQ(KQExport(&control_, &items, nullptr, 0, 0, nullptr, &text, &exported), 0)
      << Describe(exported);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::strstr(text, "Quantity"), nullptr) << text;
  OwnedStatus imported;
  // The export is imported back while Orders still exists, and Quantity keeps its name.
  EXPECT_EQ(KQImport(&control_, nullptr, text, 0, nullptr, &imported), 0) << Describe(imported);
  KQFree(text);
  EXPECT_EQ(definitions_->FieldName(kOrders, kQuantityField), "Quantity");

  KQNameList forms{};
  OwnedStatus listed;
  // Version 7 serves this with its plain form list, as the comment above says, so every version
  // lists Orders.
  EXPECT_EQ(KQGetListSchemaWithAlias(&control_, 0, 0, nullptr, nullptr, nullptr, nullptr, &forms,
                                     nullptr, &listed),
            0)
      << Describe(listed);
  EXPECT_EQ(Names(forms), std::vector<std::string>{kOrders});
  FreeKQNameList(&forms, false);

  KQNameList fieldNames{};
  OwnedStatus named;
  EXPECT_EQ(KQGetListNameByValues(&control_, kOrders, nullptr, &fieldNames, &named), 0)
      << Describe(named);
  // Field names come back in id order.
  EXPECT_EQ(Names(fieldNames),
            (std::vector<std::string>{"Request ID", "Status", "Description", "Quantity"}));
  FreeKQNameList(&fieldNames, false);

  KQInternalId quantity = kQuantityField;
  KQInternalIdList oneField{1, &quantity};
  KQBooleanList exists{};
  KQNameList severalNames{};
  OwnedStatus several;
  // One id in, one name out.
  EXPECT_EQ(
      KQGetMultipleFields(&control_, kOrders, &oneField, &exists, nullptr, &severalNames, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &several),
      0)
      << Describe(several);
  EXPECT_EQ(Names(severalNames), std::vector<std::string>{"Quantity"});
  FreeKQBooleanList(&exists, false);
  FreeKQNameList(&severalNames, false);

  OwnedStatus viewChanged, viewGone;
  // View 1 is SetUp's view; it is renamed and then deleted, at every version.
  EXPECT_EQ(KQSetVUI(&control_, kOrders, 1, "Main View", nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, nullptr, &viewChanged),
            0)
      << Describe(viewChanged);
  EXPECT_EQ(KQDeleteVUI(&control_, kOrders, 1, &viewGone), 0) << Describe(viewGone);

  OwnedStatus unimported;
  // KQUnImport reaches the server only from version 10; below it the library refuses it unsent and
  // the form stays.
  const int unimport = KQUnImport(&control_, &items, "form Orders\n", 0, &unimported);
  if (HighestVersion() >= 10) {
    EXPECT_EQ(unimport, 0) << Describe(unimported);
    EXPECT_FALSE(entries_->HasForm(kOrders));
  } else {
    EXPECT_EQ(unimport, 2);
    EXPECT_EQ(Numbers(unimported), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
    EXPECT_EQ(CallsOf(KQUNIMPORT), 0u);
  }
}

// Several views at once: by their ids or every view of a form, from
// version 10 on; below it neither is sent (7 lacks the procedure, 8 and 9
// ask by name).
TEST_P(OlderDefinitionsTest, SeveralViewsAreReadFromVersion10On) {
  KQInternalId first = 1;
  KQInternalIdList byId{1, &first};
  // The same expectations hold whether views are asked for by an id list or, through a null list,
  // every view of the form.
  for (KQInternalIdList *ids : {&byId, static_cast<KQInternalIdList *>(nullptr)}) {
    SCOPED_TRACE(ids != nullptr ? "by id" : "every view");
    KQBooleanList exists{};
    KQNameList names{};
    OwnedStatus status;
    const int result =
        KQGetMultipleVUIs(&control_, kOrders, ids, 0, &exists, nullptr, &names, nullptr, nullptr,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
    if (HighestVersion() >= 10) {
      EXPECT_EQ(result, 0) << Describe(status);
      // Both ways find only SetUp's view.
      EXPECT_EQ(Names(names), std::vector<std::string>{kOrdersView});
    } else {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(Numbers(status), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
      EXPECT_EQ(CallsOf(KQGETMULTIPLEVUIS), 0u);
    }
    FreeKQBooleanList(&exists, false);
    FreeKQNameList(&names, false);
  }
}

// A field read back and changed: version 7 takes no mapping in a change, so
// the mapping KQGetField returned is refused before anything is sent, and
// the change goes without one.
TEST_P(OlderDefinitionsTest, AFieldReadBackIsChangedWithoutItsMappingForVersion7) {
  KQFieldMappingStruct mapping{};
  OwnedStatus read;
  // Only the mapping is read; it is then handed back unchanged in a change of the same field.
  ASSERT_EQ(KQGetField(&control_, kOrders, kDescriptionField, nullptr, &mapping, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  auto change = [&](KQFieldMappingStruct *given, KQStatusList *status) {
    return KQSetField(&control_, kOrders, kDescriptionField, nullptr, given, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, "changed", nullptr, nullptr, 0,
                      nullptr, status);
  };
  OwnedStatus withMapping;
  // Counted before either change, so both branches must end with exactly one KQSETFIELD sent.
  const size_t before = CallsOf(KQSETFIELD);
  if (HighestVersion() >= 8) {
    EXPECT_EQ(change(&mapping, &withMapping), 0) << Describe(withMapping);
  } else {
    // At version 7 the change with a mapping is refused without sending. The same change without a
    // mapping then goes through, as the count after the branch confirms.
    EXPECT_EQ(change(&mapping, &withMapping), 2);
    EXPECT_EQ(Numbers(withMapping), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
    EXPECT_EQ(CallsOf(KQSETFIELD), before);
    OwnedStatus withoutMapping;
    EXPECT_EQ(change(nullptr, &withoutMapping), 0) << Describe(withoutMapping);
  }
  EXPECT_EQ(CallsOf(KQSETFIELD), before + 1);
}

// A member some versions lack, set by the caller or left at its default:
// an older version must never get the call with the caller's value dropped
// or changed, and must still get it when the value is the default.
struct LossyCase {
  const char *what;
  // At versions below this, only the default value may go; a set value has to be refused.
  uint32_t firstVersion;  // the oldest version whose records hold the member
  // The procedure whose calls are counted to see whether anything was sent.
  uint32_t procedure;
  // The call, with the caller's value (set) or the default; `name` names
  // what it creates.
  std::function<int(const char *name, bool set, KQStatusList *status)> call;
};

TEST_P(OlderDefinitionsTest, WhatAVersionCannotHoldIsRefusedBeforeAnythingIsSent) {
  // Every helper builds one definition from a single action or member, so each case differs from
  // its default only in the member it tests.
  auto filter = [&](const char *name, KQFilterActionStruct action, KQStatusList *status) {
    Forms forms({kOrders});
    KQFilterActionList actions{1, &action};
    return KQCreateFilter(&control_, name, 10, forms.get(), 3, 1, nullptr, &actions, nullptr,
                          nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, status);
  };
  auto characterField = [&](const char *name, uint32_t lengthUnits, uint32_t storageOption,
                            KQStatusList *status) {
    // Everything but the two members under test stays fixed, so only lengthUnits or storageOption
    // can make a version refuse.
    KQFieldLimitStruct limit{};
    limit.dataType = KQ_DATA_TYPE_CHAR;
    limit.u.charLimits.maxLength = 20;
    limit.u.charLimits.menuStyle = 1;
    limit.u.charLimits.qbeMatchOperation = 1;
    limit.u.charLimits.pattern = const_cast<char *>("");
    limit.u.charLimits.lengthUnits = lengthUnits;
    limit.u.charLimits.storageOption = storageOption;
    KQPermissionStruct everyone{0, 1};
    KQPermissionList permissions{1, &everyone};
    KQInternalId id = 0;
    return KQCreateField(&control_, kOrders, &id, 0, name, nullptr, KQ_DATA_TYPE_CHAR, 1, 2, 0,
                         nullptr, &permissions, &limit, nullptr, nullptr, nullptr, nullptr, nullptr,
                         status);
  };
  auto view = [&](const char *name, const char *locale, uint32_t type, KQStatusList *status) {
    KQInternalId id = 0;
    return KQCreateVUI(&control_, kOrders, &id, name, locale, type, nullptr, nullptr, nullptr,
                       nullptr, nullptr, status);
  };
  auto activeLink = [&](const char *name, KQActiveLinkActionStruct action, KQStatusList *status) {
    Forms forms({kOrders});
    KQActiveLinkActionList actions{1, &action};
    KQInternalId everyone[] = {0};
    KQInternalIdList groups{1, everyone};
    return KQCreateActiveLink(&control_, name, 5, forms.get(), &groups, 4, nullptr, nullptr, 1,
                              nullptr, &actions, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                              nullptr, nullptr, status);
  };
  auto callGuide = [&](const char *name, const std::function<void(KQCallGuideStruct &)> &set,
                       KQStatusList *status) {
    KQActiveLinkActionStruct action{};
    action.action = KQ_ACTIVE_LINK_ACTION_CALL_GUIDE;
    // The guide action starts with server "@" and guide "Intake"; set then changes only the member
    // the case tests.
    std::strcpy(action.u.callGuide.serverName, "@");
    std::strcpy(action.u.callGuide.guideName, "Intake");
    if (set) set(action.u.callGuide);
    return activeLink(name, action, status);
  };
  auto openWindow = [&](const char *name, const std::function<void(KQOpenDialogStruct &)> &set,
                        KQStatusList *status) {
    KQActiveLinkActionStruct action{};
    action.action = KQ_ACTIVE_LINK_ACTION_OPEN_WINDOW;
    // As with the guide, the window is filled with server "@" and the form Orders before set
    // adjusts it.
    std::strcpy(action.u.openDialog.serverName, "@");
    std::strcpy(action.u.openDialog.schemaName, kOrders);
    if (set) set(action.u.openDialog);
    return activeLink(name, action, status);
  };
  SetFields done(kDescriptionField, "done");
  auto sampledSetFields = [&](const char *name, const char *sampleServer, const char *sampleForm,
                              KQStatusList *status) {
    KQFilterActionStruct action{};
    action.action = KQ_FILTER_ACTION_SET_FIELDS;
    // Each call copies the set-fields action from done and adds the two sample names; empty names
    // are the default.
    action.u.setFields = done.get();
    std::strcpy(action.u.setFields.sampleServer, sampleServer);
    std::strcpy(action.u.setFields.sampleSchema, sampleForm);
    return filter(name, action, status);
  };
  // Declared outside the lambdas, so the guide's input list can point at it while the call runs.
  KQFieldAssignStruct guideInput{};
  guideInput.fieldId = kDescriptionField;
  guideInput.assignment.assignType = KQ_ASSIGN_VALUE;
  guideInput.assignment.u.value.dataType = KQ_DATA_TYPE_CHAR;
  guideInput.assignment.u.value.u.charVal = const_cast<char *>("from the link");
  // Sixteen cases, each run with its default and with a set value, so 32 calls at every version.
  const LossyCase cases[] = {
      {"a form's default view", 8, KQCREATESCHEMA,
       [&](const char *name, bool set, KQStatusList *status) {
         KQCompoundSchema regular{};
         regular.schemaType = KQ_SCHEMA_REGULAR;
         // A set value names the default view; the default passes null.
         return KQCreateSchema(&control_, name, &regular, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, set ? kOrdersView : nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, status);
       }},
      {"a field mapping in a change of a field", 8, KQSETFIELD,
       [&](const char *name, bool set, KQStatusList *status) {
         KQFieldMappingStruct regular{};
         regular.fieldType = KQ_FIELD_MAPPING_REGULAR;
         return KQSetField(&control_, kOrders, kDescriptionField, nullptr, set ? &regular : nullptr,
                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, name,
                           nullptr, nullptr, 0, nullptr, status);
       }},
      {"a guide's table", 8, KQCREATEACTIVELINK,
       [&](const char *name, bool set, KQStatusList *status) {
         // Default table id 0 against the Quantity field's id when set.
         return callGuide(
             name, [&](KQCallGuideStruct &guide) { guide.guideTableId = set ? kQuantityField : 0; },
             status);
       }},
      {"an open window's mode", 8, KQCREATEACTIVELINK,
       [&](const char *name, bool set, KQStatusList *status) {
         return openWindow(
             name, [&](KQOpenDialogStruct &window) { window.windowMode = set ? 2 : 0; }, status);
       }},
      {"an open window's message", 8, KQCREATEACTIVELINK,
       [&](const char *name, bool set, KQStatusList *status) {
         return openWindow(
             name,
             [&](KQOpenDialogStruct &window) {
               // Only a set case gives the window's message a text; the default leaves it null.
               if (set) window.msg.messageText = const_cast<char *>("none found");
             },
             status);
       }},
      {"a set-fields action's sample server", 10, KQCREATEFILTER,
       [&](const char *name, bool set, KQStatusList *status) {
         return sampledSetFields(name, set ? "@" : "", "", status);
       }},
      {"a set-fields action's sample form", 10, KQCREATEFILTER,
       [&](const char *name, bool set, KQStatusList *status) {
         return sampledSetFields(name, "", set ? kOrders : "", status);
       }},
      {"a guide call's input values", 10, KQCREATEACTIVELINK,
       [&](const char *name, bool set, KQStatusList *status) {
         return callGuide(
             name,
             [&](KQCallGuideStruct &guide) {
               if (set) guide.inputValueFieldPairs = KQFieldAssignList{1, &guideInput};
             },
             status);
       }},
      {"a guide call's sample guide", 10, KQCREATEACTIVELINK,
       [&](const char *name, bool set, KQStatusList *status) {
         return callGuide(
             name,
             [&](KQCallGuideStruct &guide) { std::strcpy(guide.sampleGuide, set ? "Intake" : ""); },
             status);
       }},
      {"a query menu's sample form", 10, KQCREATECHARMENU,
       [&](const char *name, bool set, KQStatusList *status) {
         KQCharMenuStruct menu{};
         menu.menuType = KQ_CHAR_MENU_QUERY;
         KQCharMenuQueryStruct &query = menu.u.menuQuery;
         std::strcpy(query.schema, kOrders);
         std::strcpy(query.server, "@");
         query.labelField[0] = kDescriptionField;
         query.valueField = kDescriptionField;
         std::strcpy(query.sampleSchema, set ? kOrders : "");
         return KQCreateCharMenu(&control_, name, 1, &menu, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, status);
       }},
      {"an assignment from a filter API", 8, KQCREATEFILTER,
       [&](const char *name, bool set, KQStatusList *status) {
         KQAssignFilterApiStruct api{};
         std::strcpy(api.serviceName, "Stock");
         // A local done, shadowing the outer one, so the assignment this case may rewrite is not
         // shared with other cases.
         SetFields done(kDescriptionField, "done");
         KQSetFieldsActionStruct fields = done.get();
         if (set) {
           // When set, the single assignment becomes a filter API assignment pointing at api,
           // which lives until filter returns.
           fields.fieldList.items[0].assignment.assignType = KQ_ASSIGN_FILTER_API;
           fields.fieldList.items[0].assignment.u.filterApi = &api;
         }
         KQFilterActionStruct action{};
         action.action = KQ_FILTER_ACTION_SET_FIELDS;
         action.u.setFields = fields;
         return filter(name, action, status);
       }},
      {"a filter action leaving a guide", 8, KQCREATEFILTER,
       [&](const char *name, bool set, KQStatusList *status) {
         KQFilterActionStruct action{};
         // The default uses a log action, which every version holds; only the set case uses the
         // exit-guide action.
         action.action = set ? KQ_FILTER_ACTION_EXIT_GUIDE : KQ_FILTER_ACTION_LOG;
         if (set)
           action.u.exitGuide.closeAll = 1;
         else
           action.u.logFile = const_cast<char *>("route.log");
         return filter(name, action, status);
       }},
      {"a character limit's length units", 14, KQCREATEFIELD,
       [&](const char *name, bool set, KQStatusList *status) {
         return characterField(name, set ? 1 : 0, 0, status);
       }},
      {"a character limit's storage option", 14, KQCREATEFIELD,
       [&](const char *name, bool set, KQStatusList *status) {
         return characterField(name, 0, set ? 2 : 0, status);
       }},
      {"a view's locale", 8, KQCREATEVUI,
       [&](const char *name, bool set, KQStatusList *status) {
         return view(name, set ? "fr_FR" : "", 0, status);
       }},
      {"a view's type", 8, KQCREATEVUI,
       [&](const char *name, bool set, KQStatusList *status) {
         return view(name, "", set ? 1 : 0, status);
       }},
  };
  int made = 0;
  for (const LossyCase &c : cases) {
    for (const bool set : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.what << (set ? ", set" : ", default"));
      // A fresh name per call, Made1, Made2 and so on, so no create clashes with one made before.
      const std::string name = "Made" + std::to_string(++made);
      const size_t before = CallsOf(c.procedure);
      OwnedStatus status;
      const int result = c.call(name.c_str(), set, &status);
      // The default must always go out, exactly once. A set value goes only from firstVersion on.
      // For example, a view's locale at version 7: "" is sent, while "fr_FR" is refused and the
      // count of KQCREATEVUI stays the same.
      if (!set || HighestVersion() >= c.firstVersion) {
        EXPECT_EQ(result, 0) << Describe(status);
        EXPECT_EQ(CallsOf(c.procedure), before + 1);
      } else {
        EXPECT_EQ(result, 2) << Describe(status);
        EXPECT_EQ(Numbers(status), std::vector<int>{KQ_ERROR_NOT_SUPPORTED_BY_SERVER});
        EXPECT_EQ(CallsOf(c.procedure), before);
      }
    }
  }
}

// Range is half-open, so the suite runs versions 7 to 20, with instance names Version7 to
// Version20.
INSTANTIATE_TEST_SUITE_P(Versions, OlderDefinitionsTest, ::testing::Range(7u, 21u),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                           return "Version" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace kq::test
