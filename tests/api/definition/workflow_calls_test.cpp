// Filters and escalations against the loopback server: created, read with
// the masks their outputs select, changed part by part, listed, read
// several at once and deleted; the refusals that send nothing, as a table.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/definition/definition_fixture.h"
#include "server/workflow_store.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// The loopback store records masks, sent values and call counts under procedure numbers, and the
// tests look them up by these constants.
constexpr uint32_t kGetFilter = 21, kSetFilter = 22, kCreateFilter = 23, kGetMultipleFilters = 83;
constexpr uint32_t kGetEscalation = 48, kSetEscalation = 49, kCreateEscalation = 50;
constexpr uint32_t kSetActiveLink = 39, kCreateActiveLink = 40;

// Adds a WorkflowStore built over the fixture's server, plus a one-form list and a one-action log
// list shared by the helpers below.
class WorkflowTest : public DefinitionTest {
 protected:
  void SetUp() override {
    DefinitionTest::SetUp();
    // The store is made only after the base set-up has prepared the server it is given.
    workflow_ = std::make_unique<WorkflowStore>(*server_);
  }
  void TearDown() override {
    // Released before the base tear-down, the reverse of set-up order, so the store goes before
    // the server it was built over is torn down.
    workflow_.reset();
    DefinitionTest::TearDown();
  }

  int CreateFilter(const char *name, unsigned int order, KQFilterActionList *ifActions,
                   unsigned int errorOptions, const char *errorName, KQStatusList *status) {
    // Every filter made here has operations 3, enable 1 and help "routes orders", the values the
    // read test below expects back.
    return KQCreateFilter(&control_, name, order, forms_.get(), 3, 1, nullptr, ifActions, nullptr,
                          "routes orders", nullptr, nullptr, nullptr, errorOptions, errorName,
                          nullptr, status);
  }

  Forms forms_{{kOrders}};
  // One log action, which the read test finds as "route.log".
  LogActions log_{1};
  std::unique_ptr<WorkflowStore> workflow_;
};

TEST_F(WorkflowTest, AFilterIsCreatedReadChangedListedAndDeleted) {
  OwnedStatus created;
  // Order 10, error options 1 and the error filter name "OnError", all read back below.
  ASSERT_EQ(CreateFilter("Route", 10, log_.get(), 1, "OnError", &created), 0) << Describe(created);

  unsigned int order = 0, operations = 0, enable = 0, errorOptions = 0;
  KQWorkflowConnectStruct forms{};
  KQQualifierStruct query{};
  KQFilterActionList ifActions{}, elseActions{};
  char *help = nullptr, *diary = nullptr;
  KQTimestamp changed = 0;
  // The buffers start as "x", so an error name left unwritten would not match the expected one.
  char owner[255] = "x", lastChanged[255] = "x", errorName[255] = "x";
  KQPropList properties{};
  OwnedStatus read;
  ASSERT_EQ(KQGetFilter(&control_, "Route", &order, &forms, &operations, &enable, &query,
                        &ifActions, &elseActions, &help, &changed, owner, lastChanged, &diary,
                        &properties, &errorOptions, errorName, &read),
            0)
      << Describe(read);
  // With every output given, the store sees mask 0x3FF.
  EXPECT_EQ(workflow_->LastMask(kGetFilter), 0x3FFu);
  EXPECT_EQ(order, 10u);
  EXPECT_EQ(operations, 3u);
  EXPECT_EQ(enable, 1u);
  ASSERT_EQ(forms.type, 1u);
  ASSERT_EQ(forms.u.schemaList->numItems, 1u);
  EXPECT_STREQ(forms.u.schemaList->items[0], kOrders);
  ASSERT_EQ(ifActions.numItems, 1u);
  EXPECT_STREQ(ifActions.items[0].u.logFile, "route.log");
  EXPECT_STREQ(help, "routes orders");
  EXPECT_EQ(errorOptions, 1u);
  EXPECT_STREQ(errorName, "OnError");
  EXPECT_EQ(changed, 7);
  // The read allocated the lists, the help and the diary, and each is released with its matching
  // free call; the structs themselves live on the stack.
  FreeKQWorkflowConnectStruct(&forms, false);
  FreeKQFilterActionList(&ifActions, false);
  FreeKQFilterActionList(&elseActions, false);
  FreeKQQualifierStruct(&query, false);
  FreeKQPropList(&properties, false);
  KQFree(help);
  KQFree(diary);

  // Nothing asked for: mask 0.
  OwnedStatus bare;
  // Even with every output null the call is sent, carrying an empty mask.
  ASSERT_EQ(
      KQGetFilter(&control_, "Route", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                  nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &bare),
      0);
  EXPECT_EQ(workflow_->LastMask(kGetFilter), 0u);

  // Only an order: its bit alone, and the enable flag not given travels as 1.
  unsigned int newOrder = 1000;
  OwnedStatus changedOrder;
  // The new name equals the old one, so the name bit stays clear and the mask carries the order
  // bit alone.
  ASSERT_EQ(KQSetFilter(&control_, "Route", "Route", &newOrder, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &changedOrder),
            0)
      << Describe(changedOrder);
  EXPECT_EQ(workflow_->LastMask(kSetFilter), static_cast<uint32_t>(KQ_FILTER_SET_ORDER));
  EXPECT_EQ(workflow_->SentEnable(kSetFilter), 1u);
  // A rename.
  OwnedStatus renamed;
  // With nothing else given, the rename from "Route" to "Dispatch" is the whole change; later
  // steps use the new name.
  ASSERT_EQ(KQSetFilter(&control_, "Route", "Dispatch", nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &renamed),
            0)
      << Describe(renamed);
  EXPECT_EQ(workflow_->LastMask(kSetFilter), static_cast<uint32_t>(KQ_FILTER_SET_NAME));

  OwnedStatus second;
  // A second filter on the same form, so the list below holds two names.
  ASSERT_EQ(CreateFilter("Audit", 5, log_.get(), 0, nullptr, &second), 0) << Describe(second);
  KQNameList names{};
  OwnedStatus listed;
  ASSERT_EQ(KQGetListFilter(&control_, kOrders, 0, nullptr, &names, &listed), 0)
      << Describe(listed);
  ASSERT_EQ(names.numItems, 2u);
  // "Audit", made after the first filter, is listed first.
  EXPECT_STREQ(names.items[0], "Audit");
  EXPECT_STREQ(names.items[1], "Dispatch");
  FreeKQNameList(&names, false);

  // Several at once, all filters for no names; the help texts as a text list.
  KQBooleanList exists{};
  KQNameList filterNames{};
  KQWorkflowConnectList formLists{};
  KQTextStringList helps{};
  OwnedStatus several;
  // A count of 0 with no names reads every filter. Only the four outputs passed in put their bits
  // into the mask, and each list then holds one entry per filter.
  ASSERT_EQ(KQGetMultipleFilters(&control_, 0, nullptr, &exists, &filterNames, nullptr, &formLists,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, &helps, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &several),
            0)
      << Describe(several);
  EXPECT_EQ(workflow_->LastMask(kGetMultipleFilters),
            static_cast<uint32_t>(KQ_FILTER_MULTIPLE_EXISTS | KQ_FILTER_MULTIPLE_NAMES |
                                  KQ_FILTER_MULTIPLE_FORMS | KQ_FILTER_MULTIPLE_HELP));
  ASSERT_EQ(exists.numItems, 2u);
  ASSERT_EQ(helps.numItems, 2u);
  // Both filters were made by CreateFilter, so both help texts are "routes orders".
  EXPECT_STREQ(helps.items[1], "routes orders");
  ASSERT_EQ(formLists.numItems, 2u);
  EXPECT_EQ(formLists.items[0].type, 1u);
  FreeKQBooleanList(&exists, false);
  FreeKQNameList(&filterNames, false);
  FreeKQWorkflowConnectList(&formLists, false);
  FreeKQTextStringList(&helps, false);

  OwnedStatus deleted, gone;
  // Deleting "Dispatch" leaves only "Audit". Reading the deleted name then fails with result 2 and
  // a single message.
  ASSERT_EQ(KQDeleteFilter(&control_, "Dispatch", 0, nullptr, &deleted), 0);
  EXPECT_EQ(KQGetFilter(&control_, "Dispatch", &order, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, &gone),
            2);
  EXPECT_EQ(Numbers(gone), std::vector<int>{kNoSuchWorkflowObject});
}

// Written in C. It gets the control, a buffer for its report, and a callback it calls with each
// object's name and the context given.
extern "C" int RunWorkflowFormsProgram(KQControlStruct *control, char *report, size_t size,
                                       void (*created)(const char *name, void *context),
                                       void *context);

// The C program of workflow_forms_program_test.c, written from the
// structure descriptions, runs through against the loopback server; the
// server received each form name as a counted text whose length counts its
// NUL.
TEST_F(WorkflowTest, ACProgramHoldingFormsAsNamesRunsThrough) {
  using Names = std::vector<std::pair<uint32_t, std::string>>;
  // The state the C callback reaches through its void pointer: the store to ask, and each name
  // paired with the form names the store holds for it.
  struct Seen {
    WorkflowStore *store;
    std::vector<std::pair<std::string, std::optional<Names>>> objects;
  } seen{workflow_.get(), {}};
  // A lambda without captures converts to a plain function pointer, which the C signature needs,
  // so all state goes through the context.
  auto created = [](const char *name, void *context) {
    auto &s = *static_cast<Seen *>(context);
    s.objects.emplace_back(name, s.store->FormNames(name));
  };
  // Starts as an empty string, so it prints cleanly in the failure message even if the program
  // writes nothing into it.
  char report[400] = "";
  ASSERT_EQ(RunWorkflowFormsProgram(&control_, report, sizeof report, created, &seen), 0) << report;
  // The program makes three objects, and the callback ran once for each.
  ASSERT_EQ(seen.objects.size(), 3u);
  for (const auto &[name, names] : seen.objects)
    EXPECT_EQ(names, (Names{{7, "Orders"}, {8, "Tickets"}})) << name;
}

TEST_F(WorkflowTest, RefusedChangesSendNothing) {
  // Each value is one past an accepted limit; the last call in this test accepts order 1000 and
  // mask 127.
  unsigned int order1001 = 1001, order5 = 5, mask128 = 128, enable2 = 2;
  KQWorkflowConnectStruct noForms{};  // type 0
  // Zero and 26 actions are refused, and 25 is the most accepted.
  LogActions none(0), tooMany(26), enough(25);
  const std::string longest(255, 'e'), tooLong(256, 'e');
  // Builds one set call from the given pointers. All other parts stay null, and a trailing text is
  // always passed, which on its own is no change.
  auto set = [&](unsigned int *order, KQWorkflowConnectStruct *forms, unsigned int *mask,
                 unsigned int *enable, const char *errorName, const char *newName) {
    // The pointers are captured by value; they point at locals of this test that outlive every
    // call in the table.
    return [=](KQControlStruct *control, KQStatusList *status) {
      return KQSetFilter(control, "Route", newName, order, forms, mask, enable, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, errorName,
                         "trailing", status);
    };
  };
  auto create = [&](unsigned int order, KQFilterActionList *ifActions, unsigned int errorOptions,
                    const char *errorName) {
    // this is captured for forms_; operations 0 and enable 1 are fixed.
    return [=, this](KQControlStruct *control, KQStatusList *status) {
      return KQCreateFilter(control, "Route", order, forms_.get(), 0, 1, nullptr, ifActions,
                            nullptr, nullptr, nullptr, nullptr, nullptr, errorOptions, errorName,
                            nullptr, status);
    };
  };
  // A form list of type 0 counts as no change when it is all that is given, yet it is refused once
  // another part, such as an order, makes the call a change.
  const struct {
    const char *what;
    std::function<int(KQControlStruct *, KQStatusList *)> call;
    int result;
    std::vector<int> numbers;
  } cases[] = {
      {"only a trailing text",
       set(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"the same name",
       set(nullptr, nullptr, nullptr, nullptr, nullptr, "Route"),
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"a form list of type 0 alone",
       set(nullptr, &noForms, nullptr, nullptr, nullptr, nullptr),
       1,
       {KQ_WARN_NOTHING_TO_CHANGE}},
      {"a form list of type 0 and an order",
       set(&order5, &noForms, nullptr, nullptr, nullptr, nullptr),
       2,
       {KQ_ERROR_BAD_FORM_LIST_TYPE}},
      {"order 1001",
       set(&order1001, nullptr, nullptr, nullptr, nullptr, nullptr),
       2,
       {KQ_ERROR_BAD_WORKFLOW_ORDER}},
      {"operation mask 128",
       set(nullptr, nullptr, &mask128, nullptr, nullptr, nullptr),
       2,
       {KQ_ERROR_BAD_OPERATION_MASK}},
      {"enable flag 2",
       set(nullptr, nullptr, nullptr, &enable2, nullptr, nullptr),
       2,
       {KQ_ERROR_BAD_ENABLE_FLAG}},
      {"an error filter name of 256",
       set(nullptr, nullptr, nullptr, nullptr, tooLong.c_str(), nullptr),
       2,
       {KQ_ERROR_ERROR_HANDLER_NAME_TOO_LONG}},
      {"create: order 1001",
       create(1001, log_.get(), 0, nullptr),
       2,
       {KQ_ERROR_BAD_WORKFLOW_ORDER}},
      {"create: no if actions",
       create(1, none.get(), 0, nullptr),
       2,
       {KQ_ERROR_FILTER_ACTIONS_MISSING}},
      {"create: no if list", create(1, nullptr, 0, nullptr), 2, {KQ_ERROR_FILTER_ACTIONS_MISSING}},
      {"create: 26 if actions",
       create(1, tooMany.get(), 0, nullptr),
       2,
       {KQ_ERROR_TOO_MANY_ACTIONS}},
      {"create: an error filter asked for and not named",
       create(1, enough.get(), 1, ""),
       2,
       {KQ_ERROR_ERROR_HANDLER_MISSING}},
  };
  for (const auto &c : cases) {
    // Calls are cleared before each case, so the count checked after it belongs to that case
    // alone.
    loopback_.ClearCalls();
    OwnedStatus status;
    // Cases ending in a warning return 1 and those ending in an error return 2; either way,
    // exactly the listed messages come back.
    EXPECT_EQ(c.call(&control_, &status), c.result) << c.what;
    EXPECT_EQ(Numbers(status), c.numbers) << c.what;
    // Neither a set request nor a create request reached the server.
    EXPECT_EQ(CallsOf(kSetFilter) + CallsOf(kCreateFilter), 0u) << c.what;
  }
  // At the limits: 25 actions and an error filter name of 255 characters.
  OwnedStatus accepted;
  // Every limit at once: order 1000, operation mask 127, 25 actions, and a 255-character error
  // filter name with error options 1.
  EXPECT_EQ(
      KQCreateFilter(&control_, "Route", 1000, forms_.get(), 127, 0, nullptr, enough.get(), nullptr,
                     nullptr, nullptr, nullptr, nullptr, 1, longest.c_str(), nullptr, &accepted),
      0)
      << Describe(accepted);
}

TEST_F(WorkflowTest, EscalationTimesAndActions) {
  KQEscalationTmStruct interval{};
  // Type 1 is an interval, here 60, which the store records.
  interval.escalationTmType = 1;
  interval.u.interval = 60;
  OwnedStatus created;
  ASSERT_EQ(KQCreateEscalation(&control_, "Remind", &interval, forms_.get(), 1, nullptr, log_.get(),
                               nullptr, "reminds", nullptr, nullptr, nullptr, nullptr, &created),
            0)
      << Describe(created);
  EXPECT_EQ(workflow_->Interval("Remind"), 60);

  KQEscalationTmStruct read{};
  KQFilterActionList ifActions{};
  OwnedStatus got;
  // Only the time and the if actions are asked for. The mask carries only the if-actions bit, yet
  // the time still comes back filled.
  ASSERT_EQ(KQGetEscalation(&control_, "Remind", &read, nullptr, nullptr, nullptr, &ifActions,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &got),
            0)
      << Describe(got);
  EXPECT_EQ(workflow_->LastMask(kGetEscalation),
            static_cast<uint32_t>(KQ_ESCALATION_GET_IF_ACTIONS));
  EXPECT_EQ(read.escalationTmType, 1u);
  EXPECT_EQ(read.u.interval, 60);
  ASSERT_EQ(ifActions.numItems, 1u);
  FreeKQFilterActionList(&ifActions, false);

  // Fire times with minute 59 change the time alone.
  KQEscalationTmStruct days{};
  // Type 2 gives fire times by day, hour and minute. Minute 59 is accepted, while 60 is refused
  // further down.
  days.escalationTmType = 2;
  days.u.date.weekday = 0x2;
  days.u.date.hourmask = 0x100;
  days.u.date.minute = 59;
  OwnedStatus changed;
  ASSERT_EQ(KQSetEscalation(&control_, "Remind", nullptr, &days, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &changed),
            0)
      << Describe(changed);
  EXPECT_EQ(workflow_->LastMask(kSetEscalation), static_cast<uint32_t>(KQ_ESCALATION_SET_TIME));
  // A change without a time keeps it (the neutral interval travels unmarked).
  OwnedStatus helped;
  // Only a new help text is given, with no time passed.
  ASSERT_EQ(
      KQSetEscalation(&control_, "Remind", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, "new help", nullptr, nullptr, nullptr, nullptr, &helped),
      0);
  EXPECT_EQ(workflow_->LastMask(kSetEscalation), static_cast<uint32_t>(KQ_ESCALATION_SET_HELP));
  // No interval is stored, so the fire times set before are still in place.
  EXPECT_EQ(workflow_->Interval("Remind"), std::nullopt);  // still the fire times

  // Each variant differs from an accepted time in one field only.
  KQEscalationTmStruct minute60 = days, type3{}, negative = interval;
  minute60.u.date.minute = 60;
  type3.escalationTmType = 3;
  negative.u.interval = -1;
  KQEscalationTmStruct noDays = days;
  noDays.u.date.weekday = 0;
  KQEscalationTmStruct noHours = days;
  noHours.u.date.hourmask = 0;
  // An escalation refuses a log action in its else list, though its if list takes one.
  LogActions elseLog(1);
  const struct {
    const char *what;
    KQEscalationTmStruct *time;
    KQFilterActionList *elseActions;
    int number;
  } refused[] = {
      {"no time", nullptr, nullptr, KQ_ERROR_BAD_ESCALATION_INTERVAL},
      {"type 3", &type3, nullptr, KQ_ERROR_BAD_ESCALATION_TIME_TYPE},
      {"interval -1", &negative, nullptr, KQ_ERROR_BAD_ESCALATION_INTERVAL},
      {"no day", &noDays, nullptr, KQ_ERROR_ESCALATION_DAYS_MISSING},
      {"no hour", &noHours, nullptr, KQ_ERROR_ESCALATION_HOURS_MISSING},
      {"minute 60", &minute60, nullptr, KQ_ERROR_BAD_ESCALATION_MINUTE},
      {"a log action in the else list", &interval, elseLog.get(), 46},
  };
  // Calls are cleared once, so the total after the loop must still be zero.
  loopback_.ClearCalls();
  for (const auto &c : refused) {
    OwnedStatus status;
    EXPECT_EQ(
        KQCreateEscalation(&control_, "Other", c.time, forms_.get(), 1, nullptr, log_.get(),
                           c.elseActions, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
        2)
        << c.what;
    // Each refusal returns exactly one message.
    EXPECT_EQ(Numbers(status), std::vector<int>{c.number}) << c.what;
  }
  EXPECT_EQ(CallsOf(kCreateEscalation), 0u);
}

// Active links whose macro names report files: the fixture's report folder
// holds "report.rpt"; the caller's text is a report line naming a file.
class ActiveLinkDefinitionTest : public WorkflowTest {
 protected:
  // The report folder is made under the fixture's directory and handed to the code under test
  // through KQREPORT_FOLDER, overwriting any value already set.
  void SetUp() override {
    WorkflowTest::SetUp();
    folder_ = directory_ + "/reports";
    std::filesystem::create_directories(folder_);
    // The file holds a short first line and 5000 more bytes; both the upload and the download are
    // compared with it byte for byte.
    std::ofstream(folder_ + "/report.rpt") << "report bytes\n" << std::string(5000, 'r');
    setenv("KQREPORT_FOLDER", folder_.c_str(), 1);
  }
  void TearDown() override {
    // Removed so the folder setting does not reach later tests in the same process.
    unsetenv("KQREPORT_FOLDER");
    WorkflowTest::TearDown();
  }
  // Item 30, when given, comes before items 21 and 22.
  static std::string ReportLine(const std::string &file, const char *item30 = nullptr) {
    std::string line = "\nReport: ";
    if (item30 != nullptr)
      line += std::string(
                  "\x01"
                  "30=") +
              item30;
    return line +
           "\x01"
           "21=2\x01"
           "22=" +
           file;
  }
  // Uses one action, group 1 and the fixture's forms; only the name and the action vary between
  // calls.
  int Create(const char *name, KQActiveLinkActionStruct *action, KQStatusList *status) {
    KQActiveLinkActionList actions{1, action};
    KQInternalIdList groups{1, &group_};
    return KQCreateActiveLink(&control_, name, 1, forms_.get(), &groups, 0, nullptr, nullptr, 1,
                              nullptr, &actions, nullptr, nullptr, nullptr, nullptr, nullptr, 0,
                              nullptr, nullptr, status);
  }
  // The action points at the caller's text, so tests can check that the same pointer comes back.
  static KQActiveLinkActionStruct Macro(char *text) {
    KQActiveLinkActionStruct action{};
    action.action = 1;
    std::strcpy(action.u.macro.macroName, "Print");
    action.u.macro.macroText = text;
    return action;
  }
  std::string folder_;
  KQInternalId group_ = 1;
};

TEST_F(ActiveLinkDefinitionTest, AReportFileIsUploadedGivenUpAndTheCallersTextKept) {
  std::string text = "print" + ReportLine("report.rpt");
  const std::string before = text;
  KQActiveLinkActionStruct action = Macro(text.data());
  OwnedStatus created;
  ASSERT_EQ(Create("Print", &action, &created), 0) << Describe(created);
  // The create gave back the caller's pointer and left its bytes alone, while the server stored
  // the text with the marker "!1!".
  EXPECT_EQ(action.u.macro.macroText, text.data());
  EXPECT_EQ(text, before);
  EXPECT_EQ(workflow_->ActiveLinkTexts("Print"),
            std::vector<std::string>{"print" + ReportLine("!1!report.rpt")});
  // One support file was set for link "Print" under number 1, holding exactly the file's bytes.
  EXPECT_EQ(workflow_->SupportFileLog(), std::vector<std::string>{"set Print 1"});
  std::ifstream file(folder_ + "/report.rpt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  EXPECT_EQ(workflow_->SupportFile("Print", 1), bytes);
  // The download gives the same bytes.
  std::FILE *copy = std::tmpfile();
  OwnedStatus downloaded;
  ASSERT_EQ(KQGetSupportFile(&control_, 1, "Print", 0, 1, copy, nullptr, &downloaded), 0)
      << Describe(downloaded);
  std::rewind(copy);
  // One byte more than expected is asked for, so a longer download would show as a mismatch after
  // the resize to the bytes actually read.
  std::string back(bytes.size() + 1, '\0');
  back.resize(std::fread(back.data(), 1, back.size(), copy));
  std::fclose(copy);
  EXPECT_EQ(back, bytes);

  // Item 30 above 0 gives the reference up: its file is deleted after the
  // change and the text goes without its marker.
  std::string givenUp = "print" + ReportLine("!1!report.rpt", "1");
  KQActiveLinkActionStruct changed = Macro(givenUp.data());
  KQActiveLinkActionList actions{1, &changed};
  OwnedStatus set;
  ASSERT_EQ(KQSetActiveLink(&control_, "Print", nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, &actions, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &set),
            0)
      << Describe(set);
  EXPECT_EQ(changed.u.macro.macroText, givenUp.data());
  // The stored text drops the marker but keeps item 30, and the log gains the delete after the
  // set.
  EXPECT_EQ(workflow_->ActiveLinkTexts("Print"),
            std::vector<std::string>{"print" + ReportLine("report.rpt", "1")});
  EXPECT_EQ(workflow_->SupportFileLog(),
            (std::vector<std::string>{"set Print 1", "delete Print 1"}));
}

TEST_F(ActiveLinkDefinitionTest, FilesOutsideTheReportFolderAreNotOpened) {
  // A file outside the report folder is named four ways: by absolute path, by a relative path
  // leading up, through a link inside the folder, and as a file that does not exist. Each is
  // refused the same way.
  const std::string outside = directory_ + "/secret.txt";
  std::ofstream(outside) << "not for the server";
  // The symbolic link sits inside the folder but resolves to the file outside it.
  ASSERT_EQ(symlink(outside.c_str(), (folder_ + "/link.rpt").c_str()), 0);
  for (const std::string &name : {outside, std::string("../secret.txt"), std::string("link.rpt"),
                                  std::string("missing.rpt")}) {
    std::string text = "print" + ReportLine(name);
    KQActiveLinkActionStruct action = Macro(text.data());
    OwnedStatus status;
    // The active link's name is built from the file name's length.
    const std::string link = "Print" + std::to_string(name.size());
    // Result 1 is a warning, and the caller's text pointer is left as it was.
    EXPECT_EQ(Create(link.c_str(), &action, &status), 1) << name;
    EXPECT_EQ(Numbers(status), std::vector<int>{KQ_WARN_REPORT_FILE_UNREADABLE}) << name;
    EXPECT_EQ(action.u.macro.macroText, text.data()) << name;
  }
  // No support file was set for any of them.
  EXPECT_TRUE(workflow_->SupportFileLog().empty());
}

TEST_F(ActiveLinkDefinitionTest, ARefusedChangeUploadsNothing) {
  std::string text = "print" + ReportLine("report.rpt");
  KQActiveLinkActionStruct action = Macro(text.data());
  OwnedStatus first, second;
  ASSERT_EQ(Create("Print", &action, &first), 0) << Describe(first);
  // The server refuses a second active link of the name.
  EXPECT_EQ(Create("Print", &action, &second), 2);
  EXPECT_EQ(action.u.macro.macroText, text.data());
  EXPECT_EQ(workflow_->SupportFileLog(), std::vector<std::string>{"set Print 1"});

  // Checks of their own: an empty group list is a warning, an execute mask
  // above 0x1fffffff an error; a change of nothing sends nothing.
  KQInternalIdList noGroups{};
  // One above 0x1fffffff, the largest execute mask accepted.
  unsigned int highMask = 0x20000000;
  OwnedStatus warned, refused, nothing;
  // An empty group list given with a help text returns 1 and the warning alone.
  EXPECT_EQ(KQSetActiveLink(&control_, "Print", nullptr, nullptr, nullptr, &noGroups, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "help", nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &warned),
            1);
  EXPECT_EQ(Numbers(warned), std::vector<int>{KQ_WARN_NO_GROUPS});
  EXPECT_EQ(KQSetActiveLink(&control_, "Print", nullptr, nullptr, nullptr, nullptr, &highMask,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, &refused),
            2);
  EXPECT_EQ(Numbers(refused), std::vector<int>{KQ_ERROR_BAD_EXECUTE_MASK});
  // The same name plus a trailing text is no change, so the call returns 1.
  EXPECT_EQ(KQSetActiveLink(&control_, "Print", "Print", nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, "trailing", &nothing),
            1);
  EXPECT_EQ(Numbers(nothing), std::vector<int>{KQ_WARN_NOTHING_TO_CHANGE});

  // Read back with the group list asked for.
  KQInternalIdList groups{};
  KQActiveLinkActionList ifActions{};
  OwnedStatus read;
  ASSERT_EQ(KQGetActiveLink(&control_, "Print", nullptr, nullptr, nullptr, &groups, nullptr,
                            nullptr, nullptr, nullptr, nullptr, &ifActions, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  // Only the two outputs given put their bits into the mask of procedure 38.
  EXPECT_EQ(workflow_->LastMask(38),
            static_cast<uint32_t>(KQ_ACTIVE_LINK_GET_GROUPS | KQ_ACTIVE_LINK_GET_IF_ACTIONS));
  ASSERT_EQ(ifActions.numItems, 1u);
  // The stored text comes back with its "!1!" marker still in it.
  EXPECT_STREQ(ifActions.items[0].u.macro.macroText,
               ("print" + ReportLine("!1!report.rpt")).c_str());
  FreeKQInternalIdList(&groups, false);
  FreeKQActiveLinkActionList(&ifActions, false);
}

// An error handler's name may be 255 bytes long in all four calls that name
// one; 256 bytes are refused (8001, the name appended) and nothing is sent.
TEST_F(ActiveLinkDefinitionTest, ErrorHandlerNamesOfUpTo255BytesAreAccepted) {
  std::string text = "print";
  KQActiveLinkActionStruct macro = Macro(text.data());
  KQActiveLinkActionList linkActions{1, &macro};
  KQInternalIdList groups{1, &group_};
  // Error options 1 asks for an error handler, which the change calls then name.
  unsigned int errorOptions = 1;
  using Call = std::function<int(const std::string &, const char *, KQStatusList *)>;
  const struct {
    const char *what;
    uint32_t procedure;
    Call call;
  } calls[] = {
      {"KQCreateFilter", kCreateFilter,
       [&](const std::string &name, const char *errorName, KQStatusList *status) {
         return CreateFilter(name.c_str(), 1, log_.get(), 1, errorName, status);
       }},
      {"KQSetFilter", kSetFilter,
       [&](const std::string &name, const char *errorName, KQStatusList *status) {
         return KQSetFilter(&control_, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                            &errorOptions, errorName, nullptr, status);
       }},
      {"KQCreateActiveLink", kCreateActiveLink,
       [&](const std::string &name, const char *errorName, KQStatusList *status) {
         return KQCreateActiveLink(&control_, name.c_str(), 1, forms_.get(), &groups, 0, nullptr,
                                   nullptr, 1, nullptr, &linkActions, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, 1, errorName, nullptr, status);
       }},
      {"KQSetActiveLink", kSetActiveLink,
       [&](const std::string &name, const char *errorName, KQStatusList *status) {
         return KQSetActiveLink(&control_, name.c_str(), nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, &errorOptions, errorName,
                                nullptr, status);
       }},
  };
  const std::string longest(255, 'h'), tooLong(256, 'h');
  for (const auto &c : calls) {
    // The object the change calls change.
    const std::string name = std::string("Handled by ") + c.what;
    OwnedStatus made;
    // The set calls need an object to change, so one is made first with no error handler; the
    // create calls make theirs in the accepted round.
    if (c.procedure == kSetFilter) {
      ASSERT_EQ(CreateFilter(name.c_str(), 1, log_.get(), 0, "", &made), 0) << Describe(made);
    } else if (c.procedure == kSetActiveLink) {
      ASSERT_EQ(Create(name.c_str(), &macro, &made), 0) << Describe(made);
    }
    // Cleared so that the count below covers only the call under test.
    loopback_.ClearCalls();
    OwnedStatus accepted;
    EXPECT_EQ(c.call(name, longest.c_str(), &accepted), 0) << c.what << ": " << Describe(accepted);
    // The 255-byte name goes out in exactly one call.
    EXPECT_EQ(CallsOf(c.procedure), 1u) << c.what;

    loopback_.ClearCalls();
    OwnedStatus refused;
    // The refused round never reaches the server, so a create under a name already used gets the
    // length error rather than the server's refusal.
    EXPECT_EQ(c.call(name, tooLong.c_str(), &refused), 2) << c.what;
    EXPECT_EQ(Numbers(refused), std::vector<int>{KQ_ERROR_ERROR_HANDLER_NAME_TOO_LONG}) << c.what;
    ASSERT_EQ(refused.numItems, 1u);
    // The appended text holds the rejected name; the check looks for its first 200 bytes.
    EXPECT_NE(std::string(refused.items[0].appendedText).find(tooLong.substr(0, 200)),
              std::string::npos)
        << c.what;
    EXPECT_EQ(CallsOf(c.procedure), 0u) << c.what;
  }
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

using ContainerTest = WorkflowTest;

TEST_F(ContainerTest, AContainerIsCreatedReadChangedListedAndDeleted) {
  OwnedStatus created;
  // Label "label", type 3 and owner "owner"; the read below takes back the label and the type.
  ASSERT_EQ(KQCreateContainer(&control_, "Box", nullptr, nullptr, nullptr, "label", "about", 3,
                              nullptr, 1, nullptr, "owner", nullptr, nullptr, nullptr, &created),
            0)
      << Describe(created);

  // No place for the owner objects: the reply's list is not kept anywhere.
  char *label = nullptr;
  unsigned int type = 0;
  OwnedStatus read;
  ASSERT_EQ(
      KQGetContainer(&control_, "Box", nullptr, nullptr, nullptr, nullptr, nullptr, &label, nullptr,
                     &type, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &read),
      0)
      << Describe(read);
  // Only the label and type outputs are given, so procedure 74 sees just those two bits.
  EXPECT_EQ(workflow_->LastMask(74),
            static_cast<uint32_t>(KQ_CONTAINER_GET_LABEL | KQ_CONTAINER_GET_TYPE));
  EXPECT_STREQ(label, "label");
  EXPECT_EQ(type, 3u);
  KQFree(label);

  // An empty group list is a part given, with no warning.
  KQPermissionList noGroups{};
  OwnedStatus changed, nothing;
  ASSERT_EQ(
      KQSetContainer(&control_, "Box", nullptr, &noGroups, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &changed),
      0)
      << Describe(changed);
  // The permissions bit alone, sent to procedure 75.
  EXPECT_EQ(workflow_->LastMask(75), static_cast<uint32_t>(KQ_CONTAINER_SET_PERMISSIONS));
  // The references flag and a trailing text change nothing.
  EXPECT_EQ(
      KQSetContainer(&control_, "Box", "Box", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, 1, nullptr, nullptr, nullptr, nullptr, "trailing", &nothing),
      1);
  // The same name, the references flag and a trailing text together return 1 with nothing to
  // change.
  EXPECT_EQ(Numbers(nothing), std::vector<int>{KQ_WARN_NOTHING_TO_CHANGE});

  KQContainerInfoList containers{};
  OwnedStatus listed;
  // Every container is listed, and "Box" is the only one.
  ASSERT_EQ(KQGetListContainer(&control_, 0, nullptr, 0, nullptr, nullptr, &containers, &listed), 0)
      << Describe(listed);
  ASSERT_EQ(containers.numItems, 1u);
  EXPECT_STREQ(containers.items[0].name, "Box");
  FreeKQContainerInfoList(&containers, false);
  // A faulty type list is reported before the missing output.
  KQContainerTypeList faulty{1, nullptr};
  OwnedStatus refused;
  EXPECT_EQ(KQGetListContainer(&control_, 0, &faulty, 0, nullptr, nullptr, nullptr, &refused), 2);
  EXPECT_EQ(Numbers(refused), std::vector<int>{KQ_ERROR_LIST_ARRAY_MISSING});

  KQBooleanList exists{};
  KQTextStringList labels{};
  OwnedStatus several;
  // Zero names reads every container, and the only label is "label".
  ASSERT_EQ(KQGetMultipleContainers(&control_, 0, nullptr, nullptr, 0, nullptr, nullptr, &exists,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, &labels, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, &several),
            0)
      << Describe(several);
  ASSERT_EQ(labels.numItems, 1u);
  EXPECT_STREQ(labels.items[0], "label");
  FreeKQBooleanList(&exists, false);
  FreeKQTextStringList(&labels, false);

  OwnedStatus deleted;
  EXPECT_EQ(KQDeleteContainer(&control_, "Box", 0, nullptr, &deleted), 0);
}

}  // namespace
}  // namespace kq::test

namespace kq::test {
namespace {

using OneExchangeTest = WorkflowTest;

TEST_F(OneExchangeTest, ApplicationStatesOverlaysAndCacheInformation) {
  OwnedStatus set, got, listed;
  // Sets the state of application "Orders app" and reads it back.
  ASSERT_EQ(KQSetApplicationState(&control_, "Orders app", "Retired", &set), 0) << Describe(set);
  char state[255] = "x";
  ASSERT_EQ(KQGetApplicationState(&control_, "Orders app", state, &got), 0) << Describe(got);
  EXPECT_STREQ(state, "Retired");
  KQNameList states{};
  ASSERT_EQ(KQGetListApplicationState(&control_, &states, &listed), 0) << Describe(listed);
  // Two states are listed, and "Retired" is the second.
  ASSERT_EQ(states.numItems, 2u);
  EXPECT_STREQ(states.items[1], "Retired");
  FreeKQNameList(&states, false);
  // Names too long for their fields, and a missing output, send nothing.
  const std::string tooLong(255, 'a');
  loopback_.ClearCalls();
  OwnedStatus longName, noOutput;
  EXPECT_EQ(KQSetApplicationState(&control_, tooLong.c_str(), "Active", &longName), 2);
  EXPECT_EQ(Numbers(longName), std::vector<int>{KQ_ERROR_NAME_TOO_LONG});
  EXPECT_EQ(KQGetApplicationState(&control_, "Orders app", nullptr, &noOutput), 2);
  EXPECT_EQ(Numbers(noOutput), std::vector<int>{KQ_ERROR_OUTPUT_MISSING});
  // Nothing was sent for procedures 128 and 129.
  EXPECT_EQ(CallsOf(128) + CallsOf(129), 0u);

  KQOverlayObjectStruct form{};
  form.name = const_cast<char *>(kOrders);
  // Object type 1, the form kOrders.
  form.objectType = 1;
  char overlay[255] = "";
  KQInternalId number = 0;
  OwnedStatus overlaid, none, differ;
  ASSERT_EQ(KQCreateOverlay(&control_, &form, nullptr, overlay, &number, &overlaid), 0)
      << Describe(overlaid);
  // The overlay name is the form name followed by "__o", and its number is 1.
  EXPECT_STREQ(overlay, "Orders__o");
  EXPECT_EQ(number, 1u);
  // With no object to overlay, the call refuses it as a bad overlay type.
  EXPECT_EQ(KQCreateOverlay(&control_, nullptr, nullptr, overlay, &number, &none), 2);
  EXPECT_EQ(Numbers(none), std::vector<int>{KQ_ERROR_BAD_OVERLAY_TYPE});
  KQOverlayObjectStruct filter = form;
  filter.objectType = 5;
  // The two objects have types 1 and 5, so the overlay is refused.
  EXPECT_EQ(
      KQCreateOverlayFromObject(&control_, &form, &filter, nullptr, overlay, &number, &differ), 2);
  EXPECT_EQ(Numbers(differ), std::vector<int>{KQ_ERROR_OVERLAY_TYPES_DIFFER});

  // Only the menus asked for: the guides of the reply are not kept.
  KQNameList menus{};
  // Starts at -1, so the 4 checked below is known to come from the reply.
  int activeLinks = -1;
  OwnedStatus validated;
  ASSERT_EQ(KQValidateFormCache(&control_, kOrders, 10, 4, 2, nullptr, &activeLinks, nullptr,
                                &menus, nullptr, nullptr, nullptr, &validated),
            0)
      << Describe(validated);
  EXPECT_EQ(activeLinks, 4);
  ASSERT_EQ(menus.numItems, 2u);
  // Two menus come back, the second being "Sizes".
  EXPECT_STREQ(menus.items[1], "Sizes");
  FreeKQNameList(&menus, false);

  // The events of the reply released when no output asks for them.
  KQInternalId ids[] = {3, 4};
  KQInternalIdList wanted{2, ids};
  unsigned int count = 0;
  OwnedStatus events;
  // No list output is given for the events, yet the count still comes back as 2, matching the two
  // ids asked for.
  ASSERT_EQ(KQGetCacheEvent(&control_, &wanted, 0, nullptr, &count, &events), 0)
      << Describe(events);
  EXPECT_EQ(count, 2u);
}

TEST_F(OneExchangeTest, EntryPointsNeedTheirNamesAndTypes) {
  OwnedStatus created;
  // A type 2 container "Start", labelled "Start here", which the entry point read lists.
  ASSERT_EQ(KQCreateContainer(&control_, "Start", nullptr, nullptr, nullptr, "Start here", nullptr,
                              2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &created),
            0)
      << Describe(created);
  KQNameList names{};
  KQUnsignedIntList types{};
  KQTextStringList labels{};
  loopback_.ClearCalls();
  OwnedStatus noTypes;
  // Without a type list the call returns 2, names "entryPointTypeList" in the appended text, and
  // sends nothing to procedure 125.
  EXPECT_EQ(KQGetMultipleEntryPoints(&control_, 0, nullptr, nullptr, nullptr, nullptr, 0, &names,
                                     nullptr, &labels, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &noTypes),
            2);
  ASSERT_EQ(Numbers(noTypes), std::vector<int>{KQ_ERROR_OUTPUT_MISSING});
  EXPECT_STREQ(noTypes.items[0].appendedText, "entryPointTypeList");
  EXPECT_EQ(CallsOf(125), 0u);

  OwnedStatus read;
  ASSERT_EQ(KQGetMultipleEntryPoints(&control_, 0, nullptr, nullptr, nullptr, nullptr, 0, &names,
                                     &types, &labels, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, &read),
            0)
      << Describe(read);
  // Names and types are asked for as well, yet only the display-label bit is in the mask of
  // procedure 125.
  EXPECT_EQ(workflow_->LastMask(125), static_cast<uint32_t>(KQ_ENTRY_POINT_WANT_DISPLAY_LABEL));
  ASSERT_EQ(names.numItems, 1u);
  EXPECT_STREQ(names.items[0], "Start");
  ASSERT_EQ(labels.numItems, 1u);
  EXPECT_STREQ(labels.items[0], "Start here");
  // The type is the 2 that the container was made with.
  EXPECT_EQ(types.items[0], 2u);
  FreeKQNameList(&names, false);
  FreeKQUnsignedIntList(&types, false);
  FreeKQTextStringList(&labels, false);
}

}  // namespace
}  // namespace kq::test
