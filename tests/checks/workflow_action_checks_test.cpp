/*
 * Tests the checks of workflow actions: filter and escalation actions by type and place, call
 * guides, notifications, active link actions, macros, automation methods and whole action lists.
 * Each case builds a structure, runs one check through Checked and has ExpectFaults compare the
 * status numbers it reported. An empty expected list means the check must accept. Some checks also
 * change the caller's structure: they fill a filter's guide server, turn missing texts into
 * allocated empty strings and clear unused lists. The tests assert those changes and free what the
 * checks allocated.
 */
#include "checks/workflow_action_checks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "checks/action_part_checks.h"
#include "checks/checks_fixture.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

// The two flags place an action. The test labels read them as a filter, an escalation's if list
// and an escalation's else list, and the checks allow different action types and report different
// missing-list statuses for each place.
constexpr FilterActionPlace kFilter{false, false};
constexpr FilterActionPlace kEscalationIf{true, false};
constexpr FilterActionPlace kEscalationElse{true, true};

// This is a writable array because the action fields take char*. Every case shares it, so a check
// that wrote into it would carry that change into later cases.
char gText[] = "text";

// A valid field assignment list of one value.
struct Assignments {
  // The field id and assignment type are fixed values that the checks accept, so this list never
  // adds a fault of its own.
  KQFieldAssignStruct item{};
  Assignments() {
    item.fieldId = 536870913;
    item.assignment.assignType = 1;
    item.assignment.u.value.dataType = KQ_DATA_TYPE_INTEGER;
  }
  // The list points into this object, so an Assignments must outlive any action that holds its
  // list.
  KQFieldAssignList list() { return {1, &item}; }
};

// Every other member is zeroed, so each pointer is null and each count is zero. Many cases rely on
// this to reach a "missing" fault with no further setup.
KQFilterActionStruct FilterAction(uint32_t type) {
  KQFilterActionStruct action{};
  action.action = type;
  return action;
}

// This sets the message part's number and text and leaves its first member 0; the text defaults to
// the shared gText.
KQFilterActionStruct Message(int32_t number, char *text = gText) {
  KQFilterActionStruct action = FilterAction(2);
  action.u.message = {0, number, text};
  return action;
}

TEST(FilterActionChecks, ByTypeAndPlace) {
  std::string text256(256, 'm');
  struct Case {
    const char *label;
    KQFilterActionStruct action;
    FilterActionPlace place;
    std::vector<int> numbers;
  };
  // The cases mark the boundaries of the checks. Numbers 10000 and -1 pass while 9999 and 0 are
  // reserved, and a 256-byte text is refused. Each type that is refused in an escalation is shown
  // in the place that refuses it.
  const Case cases[] = {
      {"message 10000", Message(10000), kFilter, {}},
      {"message -1", Message(-1), kFilter, {}},
      {"message 9999", Message(9999), kFilter, {KQ_ERROR_RESERVED_MESSAGE_NUMBER}},
      {"message 0", Message(0), kFilter, {KQ_ERROR_RESERVED_MESSAGE_NUMBER}},
      {"message of 256 bytes",
       Message(10000, text256.data()),
       kFilter,
       {KQ_ERROR_BAD_MESSAGE_TEXT}},
      {"message without text", Message(10000, nullptr), kFilter, {KQ_ERROR_BAD_MESSAGE_TEXT}},
      {"message in an escalation",
       Message(10000),
       kEscalationIf,
       {KQ_ERROR_MESSAGE_NOT_ALLOWED_IN_ESCALATION}},
      {"log", FilterAction(3), kEscalationIf, {}},
      {"log in an escalation's else list",
       FilterAction(3),
       kEscalationElse,
       {KQ_ERROR_MESSAGE_NOT_ALLOWED_IN_ESCALATION}},
      {"exit guide", FilterAction(10), kFilter, {}},
      {"exit guide in an escalation",
       FilterAction(10),
       kEscalationIf,
       {KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION}},
      {"call guide in an escalation",
       FilterAction(9),
       kEscalationIf,
       {KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION}},
      {"guide label in an escalation",
       FilterAction(11),
       kEscalationElse,
       {KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION}},
      {"guide label missing", FilterAction(11), kFilter, {KQ_ERROR_BAD_GUIDE_LABEL}},
      {"empty process", FilterAction(5), kFilter, {KQ_ERROR_BAD_COMMAND_TEXT}},
      {"SQL without command", FilterAction(7), kFilter, {KQ_ERROR_SQL_COMMAND_MISSING}},
      {"goto kind 0", FilterAction(8), kFilter, {KQ_ERROR_BAD_GOTO_ACTION}},
      {"service without server", FilterAction(12), kFilter, {KQ_ERROR_NO_ACTION_SERVER_NAME}},
      {"set fields without assignments",
       FilterAction(4),
       kFilter,
       {KQ_ERROR_FIELD_ASSIGNMENTS_MISSING}},
      {"push fields without assignments",
       FilterAction(6),
       kFilter,
       {KQ_ERROR_FIELD_ASSIGNMENTS_MISSING}},
      {"type 13 in a filter", FilterAction(13), kFilter, {KQ_ERROR_BAD_FILTER_ACTION}},
      {"type 0 in an escalation",
       FilterAction(0),
       kEscalationIf,
       {KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION}},
  };
  // Each case works on a copy because the check takes a non-const pointer and may rewrite the
  // action, while the table is const and shared.
  for (const Case &c : cases) {
    KQFilterActionStruct action = c.action;
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckFilterAction(&action, c.place, kBytes, s); }),
        c.numbers, c.label);
  }
  // A null action counts as a missing list, and the status depends on the place: here it is the
  // filter status.
  ExpectFaults(
      Checked([](KQStatusList *s) { return CheckFilterAction(nullptr, kFilter, kBytes, s); }),
      {KQ_ERROR_FILTER_ACTIONS_MISSING});
  // The same null pointer in an escalation reports the escalation status instead.
  ExpectFaults(
      Checked([](KQStatusList *s) { return CheckFilterAction(nullptr, kEscalationIf, kBytes, s); }),
      {KQ_ERROR_ESCALATION_ACTIONS_MISSING});
}

// A filter's call guide arrives with no server name, and the check accepts it by filling one in.
TEST(FilterActionChecks, CallGuideOfAFilterRunsOnItsOwnServer) {
  Assignments inputs;
  KQFilterActionStruct action = FilterAction(9);
  Put(action.u.callGuide.guideName, "Guide");
  action.u.callGuide.inputValueFieldPairs = inputs.list();
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFilterAction(&action, kFilter, kBytes, s); }), {});
  // The check wrote "@" into the caller's structure, so the action changes even when no fault is
  // reported.
  EXPECT_STREQ(action.u.callGuide.serverName, "@");
  // An active link's call guide names its server.
  KQCallGuideStruct guide{};
  Put(guide.guideName, "Guide");
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckActionServerAndName(&guide, GuideCaller::kActiveLink, kBytes, s);
               }),
               {KQ_ERROR_NO_ACTION_SERVER_NAME});
  // Only the first list that is given is checked, then nothing else.
  Put(guide.serverName, "srv");
  // This fills every byte of the sample guide, so no terminator falls within the array and the
  // name is longer than it allows.
  std::memset(guide.sampleGuide, 'g', sizeof guide.sampleGuide);
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckActionServerAndName(&guide, GuideCaller::kActiveLink, kBytes, s);
               }),
               {KQ_ERROR_NAME_TOO_LONG});
  // With an output list given, the sample guide is no longer checked, so the same overlong name
  // now passes.
  guide.outputValueFieldPairs = inputs.list();
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckActionServerAndName(&guide, GuideCaller::kActiveLink, kBytes, s);
               }),
               {});
}

TEST(FilterActionChecks, Notifications) {
  KQInternalId ids[] = {1, 2};
  std::string long256(256, 'x');
  struct Case {
    const char *label;
    std::function<void(KQFilterActionNotify &)> change;
    std::vector<int> numbers;
  };
  // Each case changes one field of a valid notification. Mechanism 100, priority 11, a 256-byte
  // user or subject and list type 4 are each refused with their own status.
  const Case cases[] = {
      {"complete", [](KQFilterActionNotify &) {}, {}},
      {"mechanism 100",
       [](KQFilterActionNotify &n) { n.notifyMechanism = 100; },
       {KQ_ERROR_BAD_NOTIFY_MECHANISM}},
      {"priority 11",
       [](KQFilterActionNotify &n) { n.notifyPriority = 11; },
       {KQ_ERROR_BAD_NOTIFY_PRIORITY}},
      {"user of 256",
       [&](KQFilterActionNotify &n) { n.user = long256.data(); },
       {KQ_ERROR_NOTIFY_USER_TOO_LONG}},
      {"no text",
       [](KQFilterActionNotify &n) { n.notifyText = nullptr; },
       {KQ_ERROR_NOTIFY_TEXT_MISSING}},
      {"subject of 256",
       [&](KQFilterActionNotify &n) { n.subjectText = long256.data(); },
       {KQ_ERROR_NOTIFY_SUBJECT_TOO_LONG}},
      {"field list type 4",
       [](KQFilterActionNotify &n) { n.fieldIdListType = 4; },
       {KQ_ERROR_BAD_NOTIFY_FIELD_LIST_TYPE}},
  };
  for (const Case &c : cases) {
    KQFilterActionStruct action = FilterAction(1);
    KQFilterActionNotify &notify = action.u.notify;
    // This is the valid base: mechanism 1, a text, a subject and list type 1. The "complete" case
    // checks it unchanged.
    notify.notifyMechanism = 1;
    notify.notifyText = gText;
    notify.subjectText = gText;
    notify.fieldIdListType = 1;
    c.change(notify);
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckFilterAction(&action, kFilter, kBytes, s); }),
        c.numbers, c.label);
  }

  // Mail settings, each in its order; a field-list type of 0 clears the list
  // and leaves the mail settings untested.
  KQFilterActionNotifyAdvanced advanced{};
  // Both the footer and the bcc are 256 bytes long, yet only the bcc fault is expected.
  advanced.footerTemplate = long256.data();
  advanced.bcc = long256.data();
  KQFilterActionStruct action = FilterAction(1);
  // Clearing the notification leaves the subject null, and the check replaces it with an allocated
  // empty string.
  action.u.notify = {};
  action.u.notify.notifyMechanism = 1;
  action.u.notify.notifyText = gText;
  action.u.notify.fieldIdListType = 2;
  action.u.notify.fieldIdList = {2, ids};
  action.u.notify.notifyAdvanced = &advanced;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFilterAction(&action, kFilter, kBytes, s); }),
      {KQ_ERROR_NOTIFY_BCC_TOO_LONG});
  ASSERT_NE(action.u.notify.subjectText, nullptr);  // a missing subject became an empty one
  EXPECT_STREQ(action.u.notify.subjectText, "");
  // With list type 0 the check empties the two-id list and skips the mail settings, so the
  // overlong bcc no longer faults.
  action.u.notify.fieldIdListType = 0;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFilterAction(&action, kFilter, kBytes, s); }), {});
  EXPECT_EQ(action.u.notify.fieldIdList.numItems, 0u);
  EXPECT_EQ(action.u.notify.fieldIdList.items, nullptr);
  // This frees the empty subject the check allocated; the shared gText is never freed.
  std::free(action.u.notify.subjectText);
}

// As with FilterAction, every member other than the type is zeroed.
KQActiveLinkActionStruct LinkAction(uint32_t type) {
  KQActiveLinkActionStruct action{};
  action.action = type;
  return action;
}

TEST(ActiveLinkActionChecks, ByType) {
  std::string text4095(4095, 'm'), text4096(4096, 'm');
  Assignments inputs;
  auto message = [](uint32_t type, int32_t number, char *text) {
    KQActiveLinkActionStruct action = LinkAction(4);
    // The message part takes the type, number and text, with its last member 0.
    action.u.message = {type, number, text, 0};
    return action;
  };
  auto window = [&](int32_t mode) {
    KQActiveLinkActionStruct action = LinkAction(10);
    Put(action.u.openDialog.serverName, "srv");
    Put(action.u.openDialog.schemaName, "Form");
    action.u.openDialog.windowMode = mode;
    return action;
  };
  // Mode 21 is refused with a bad-option status unless input pairs are given, while mode 20 passes
  // without them.
  KQActiveLinkActionStruct windowWithInputs = window(21);
  windowWithInputs.u.openDialog.inputValueFieldPairs = inputs.list();
  std::string location(256, 'l');
  KQActiveLinkActionStruct farWindow = window(1);
  farWindow.u.openDialog.targetLocation = location.data();
  KQActiveLinkActionStruct characteristics = LinkAction(5);
  characteristics.u.characteristics.fieldId = 7;
  characteristics.u.characteristics.focus = 2;
  KQActiveLinkActionStruct gotoField = LinkAction(17);
  gotoField.u.gotoAction = {1, 0};
  KQActiveLinkActionStruct wait = LinkAction(16);
  std::string title65(65, 't');
  wait.u.waitAction.continueButtonTitle = title65.data();
  struct Case {
    const char *label;
    KQActiveLinkActionStruct action;
    std::vector<int> numbers;
  };
  // Active link message texts are allowed up to 4095 bytes and refused at 4096. A continue title
  // of 65 bytes is refused. Message type 7 passes and type 3 is refused.
  const Case cases[] = {
      {"message of 4095", message(0, 10000, text4095.data()), {}},
      {"message of 4096", message(0, 10000, text4096.data()), {KQ_ERROR_BAD_MESSAGE_TEXT}},
      {"message type 7", message(7, -1, gText), {}},
      {"message type 3", message(3, -1, gText), {KQ_ERROR_BAD_MESSAGE_TYPE}},
      {"message 9999", message(0, 9999, gText), {KQ_ERROR_RESERVED_MESSAGE_NUMBER}},
      {"window mode 21 with inputs", windowWithInputs, {}},
      {"window mode 21", window(21), {KQ_ERROR_BAD_OPTION}},
      {"window mode 20", window(20), {}},
      {"target location of 256", farWindow, {KQ_ERROR_TARGET_LOCATION_TOO_LONG}},
      {"open window without server", LinkAction(10), {KQ_ERROR_NO_ACTION_SERVER_NAME}},
      {"focus 2", characteristics, {KQ_ERROR_BAD_FOCUS_OPTION}},
      {"characteristics of field 0", LinkAction(5), {KQ_ERROR_BAD_FIELD_ID}},
      {"goto field 0", gotoField, {KQ_ERROR_BAD_ASSIGNMENT}},
      {"wait title of 65", wait, {KQ_ERROR_BAD_CONTINUE_TITLE}},
      {"commit changes", LinkAction(11), {}},
      {"close window", LinkAction(12), {}},
      {"exit guide", LinkAction(14), {}},
      {"automation missing its server", LinkAction(9), {KQ_ERROR_BAD_AUTOMATION_SERVER}},
      {"DDE without service", LinkAction(6), {KQ_ERROR_BAD_DDE_NAME}},
      {"type 19", LinkAction(19), {KQ_ERROR_BAD_ACTIVE_LINK_ACTION}},
      {"type 0", LinkAction(0), {KQ_ERROR_BAD_ACTIVE_LINK_ACTION}},
  };
  for (const Case &c : cases) {
    KQActiveLinkActionStruct action = c.action;
    ExpectFaults(
        Checked([&](KQStatusList *s) { return CheckActiveLinkAction(&action, kBytes, s); }),
        c.numbers, c.label);
    // Both type-5 cases start with no menu, and this frees whatever menu text the check left in
    // the copy; freeing null does nothing.
    if (action.action == 5) std::free(action.u.characteristics.charMenu);
  }
}

TEST(ActiveLinkActionChecks, MacroParametersBeforeTheMacro) {
  KQMacroParmStruct parameters[2] = {};
  Put(parameters[0].name, "first");
  KQActiveLinkActionStruct action = LinkAction(1);
  action.u.macro.macroParms = {2, parameters};
  // A faulty parameter is reported before the missing name and text.
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckActiveLinkAction(&action, kBytes, s); }),
               {KQ_ERROR_MACRO_PARAMETER_NAME_MISSING});
  // Once every parameter has a name, the check goes on to the macro itself, and the missing macro
  // name and text fault together as one status.
  Put(parameters[1].name, "second");
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckActiveLinkAction(&action, kBytes, s); }),
               {KQ_ERROR_BAD_MACRO});
  // Missing values became empty texts of the caller's structure.
  EXPECT_STREQ(parameters[0].value, "");
  EXPECT_STREQ(parameters[1].value, "");
  // With a name and text the macro passes. The values the check allocated are still in the
  // parameters, so they are freed afterwards.
  Put(action.u.macro.macroName, "Macro");
  action.u.macro.macroText = gText;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckActiveLinkAction(&action, kBytes, s); }),
               {});
  // This frees the second value the check allocated before putting a 256-byte value in its place,
  // which must be refused as too long.
  std::free(parameters[1].value);
  std::string value256(256, 'v');
  parameters[1].value = value256.data();
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckActiveLinkAction(&action, kBytes, s); }),
               {KQ_ERROR_MACRO_PARAMETER_TOO_LONG});
  // The first parameter's allocated empty value was never replaced, so it is freed here.
  std::free(parameters[0].value);
}

TEST(ActiveLinkActionChecks, AutomationAndItsMethods) {
  char server[] = "Word.Application", cls[] = "{000}", verb[] = "open";
  KQCOMMethodStruct method{};
  // The single method starts zeroed. Its fault is reported as a bad method in the list, followed
  // by its own cause.
  KQAutomationStruct automation{server, cls, verb, 0, {1, &method}};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckAutomationStruct(&automation, kBytes, s); }),
      {KQ_ERROR_BAD_COM_METHOD_IN_LIST, KQ_ERROR_BAD_COM_IDENTIFIER});
  // Giving the method an interface id moves the fault to its value: with value type 2 the data
  // type 44 is refused.
  method.methodInterfaceId = cls;
  method.methodValue.valueData.valueType = 2;
  method.methodValue.valueData.u.value.dataType = 44;
  // A COM value's own fault is not recorded: its method reports 8706.
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckAutomationStruct(&automation, kBytes, s); }),
      {KQ_ERROR_BAD_COM_METHOD_IN_LIST, KQ_ERROR_BAD_COM_VALUE});
  // Value type 1 lets the method's value pass. A zeroed parameter then faults, and the outer
  // structure adds a bad-server status after the list faults.
  method.methodValue.valueData.valueType = 1;
  KQCOMMethodParmStruct parameter{};
  method.parameterList = {1, &parameter};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckAutomationStruct(&automation, kBytes, s); }),
      {KQ_ERROR_BAD_COM_METHOD_IN_LIST, KQ_ERROR_BAD_COM_PARAMETER_IN_LIST,
       KQ_ERROR_BAD_AUTOMATION_SERVER});
  // Naming the parameter clears every fault.
  parameter.parmName = verb;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckAutomationStruct(&automation, kBytes, s); }), {});
  // This clears only the count: a method list with no items is refused as missing even though the
  // array is still set.
  automation.methodList.numItems = 0;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckAutomationStruct(&automation, kBytes, s); }),
      {KQ_ERROR_COM_METHODS_MISSING});
}

TEST(ActionListChecks, CountsAndEmptyLists) {
  // The vector holds 26 actions, so a count of 26 still points at real elements. Only the count
  // limit is tested: 25 pass and 26 are refused.
  std::vector<KQFilterActionStruct> filterActions(26, FilterAction(10));
  KQFilterActionList filters{25, filterActions.data()};
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFilterActionLists(&filters, kFilter, kBytes, s);
               }),
               {});
  filters.numItems = 26;
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFilterActionLists(&filters, kFilter, kBytes, s);
               }),
               {KQ_ERROR_TOO_MANY_ACTIONS});
  // A single action that is valid in a filter is refused in an escalation's if list.
  filters.numItems = 1;
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFilterActionLists(&filters, kEscalationIf, kBytes, s);
               }),
               {KQ_ERROR_ACTION_NOT_ALLOWED_IN_ESCALATION});
  // An empty list reports the escalation status in an escalation and the filter status in a
  // filter.
  filters.numItems = 0;
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFilterActionLists(&filters, kEscalationIf, kBytes, s);
               }),
               {KQ_ERROR_ESCALATION_ACTIONS_MISSING});
  ExpectFaults(Checked([&](KQStatusList *s) {
                 return CheckFilterActionLists(&filters, kFilter, kBytes, s);
               }),
               {KQ_ERROR_FILTER_ACTIONS_MISSING});

  std::vector<KQActiveLinkActionStruct> linkActions(26, LinkAction(11));
  KQActiveLinkActionList links{25, linkActions.data()};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckActiveLinkActionLists(&links, kBytes, s); }), {});
  links.numItems = 26;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckActiveLinkActionLists(&links, kBytes, s); }),
      {KQ_ERROR_TOO_MANY_ACTIONS});
  links.numItems = 0;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckActiveLinkActionLists(&links, kBytes, s); }),
      {KQ_ERROR_ACTIVE_LINK_ACTIONS_MISSING});
  // A count with no array is refused before any element is read.
  links = {3, nullptr};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckActiveLinkActionLists(&links, kBytes, s); }),
      {KQ_ERROR_LIST_ARRAY_MISSING});
}

}  // namespace
}  // namespace kq::checks
