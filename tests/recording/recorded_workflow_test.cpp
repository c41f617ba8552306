// A session of workflow and container definitions recorded against the
// loopback server, compared line by line with golden files written by hand:
// a filter, an active link and a container each created, read with every
// part asked for, changed and deleted. The objects carry a qualifier,
// actions of several kinds, permissions, owners and references of both
// kinds, so that their argument writers and printers meet real replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "kq/containers.h"
#include "kq/heap.h"
#include "kq/release.h"
#include "kq/workflow.h"
#include "recorded_session_fixture.h"
#include "server/workflow_store.h"
#include "support/scoped_environment.h"

namespace kq::test {
namespace {

// Field ids shared by the qualifier and the filter: the qualifier tests the status field, and the
// else branch assigns the summary field.
constexpr uint32_t kStatusField = 7;
constexpr uint32_t kSummaryField = 8;

// The form list of type 1 naming "Orders".
struct OrdersForm {
  KQNameType name = "Orders";
  // list points at name, and the constructor points connect at list, so an OrdersForm must stay
  // where it was built; a copy would keep pointers into the original.
  KQNameList list{1, &name};
  KQWorkflowConnectStruct connect{};
  OrdersForm() {
    connect.type = 1;
    connect.u.schemaList = &list;
  }
};

// status = 1
struct StatusIsOne {
  KQRelOpStruct relation{};
  KQQualifierStruct qualifier{};
  // The tag picks which union member is filled: tag 1 goes with fieldId on the left and tag 2 with
  // a typed value on the right. The qualifier then points at relation, so, like OrdersForm, this
  // object must not be copied.
  StatusIsOne() {
    relation.operation = 1;
    relation.left.tag = 1;
    relation.left.u.fieldId = kStatusField;
    relation.right.tag = 2;
    relation.right.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    relation.right.u.value.u.intVal = 1;
    qualifier.operation = 4;
    qualifier.u.relOp = &relation;
  }
};

// Everything a read of a filter or an active link hands back, released at
// the end of the scope.
struct WorkflowOut {
  // Every output starts zeroed, so the destructor's frees and KQFree calls meet either what a read
  // filled in or this initial state.
  unsigned int order = 0, operations = 0, enable = 0, executeMask = 0, errorOptions = 0;
  KQInternalId controlField = 0, focusField = 0;
  KQWorkflowConnectStruct forms{};
  KQInternalIdList assignedGroups{}, groups{};
  KQQualifierStruct query{};
  KQFilterActionList filterIf{}, filterElse{};
  KQActiveLinkActionList linkIf{}, linkElse{};
  char *help = nullptr, *diary = nullptr;
  KQTimestamp changed = 0;
  // Fixed arrays the reads write names into; they are passed as arrays, unlike the text outputs,
  // which are passed as pointers to pointers.
  char owner[255] = {}, lastChanged[255] = {}, errorName[255] = {};
  KQPropList properties{};
  // The lists are released with false as the second argument and the texts with KQFree. This runs
  // when each test block ends, after every call that filled the object.
  ~WorkflowOut() {
    FreeKQWorkflowConnectStruct(&forms, false);
    FreeKQInternalIdList(&assignedGroups, false);
    FreeKQInternalIdList(&groups, false);
    FreeKQQualifierStruct(&query, false);
    FreeKQFilterActionList(&filterIf, false);
    FreeKQFilterActionList(&filterElse, false);
    FreeKQActiveLinkActionList(&linkIf, false);
    FreeKQActiveLinkActionList(&linkElse, false);
    FreeKQPropList(&properties, false);
    KQFree(help);
    KQFree(diary);
  }
};

// The container counterpart of WorkflowOut: its group lists are permission lists, not id lists,
// and it adds label, description, owner-object and reference outputs.
struct ContainerOut {
  KQPermissionList assignedGroups{}, groups{};
  KQInternalIdList subAdmins{};
  KQContainerOwnerObjList owners{};
  char *label = nullptr, *description = nullptr, *help = nullptr;
  unsigned int type = 0;
  KQReferenceList references{};
  char owner[255] = {}, lastChanged[255] = {};
  KQTimestamp changed = 0;
  KQPropList properties{};
  ~ContainerOut() {
    FreeKQPermissionList(&assignedGroups, false);
    FreeKQPermissionList(&groups, false);
    FreeKQInternalIdList(&subAdmins, false);
    FreeKQContainerOwnerObjList(&owners, false);
    FreeKQReferenceList(&references, false);
    FreeKQPropList(&properties, false);
    KQFree(label);
    KQFree(description);
    KQFree(help);
  }
};

class RecordedWorkflowTest : public RecordedSessionTest {
 protected:
  // The store is built after the base SetUp because its constructor takes *server_, which must be
  // valid by then.
  void SetUp() override {
    RecordedSessionTest::SetUp();
    workflow_ = std::make_unique<WorkflowStore>(*server_);
  }
  void TearDown() override {
    RecordedSessionTest::TearDown();
    workflow_.reset();
  }

  // Held by unique_ptr so it can be made in SetUp and released in TearDown instead of when the
  // fixture is constructed.
  std::unique_ptr<WorkflowStore> workflow_;
};

TEST_F(RecordedWorkflowTest, MatchesTheGoldenFiles) {
  // ASSERT_NO_FATAL_FAILURE ends the test if Open fails, so no call below runs without an open
  // session.
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  // One status object is passed to every call in this test.
  OwnedStatus status;
  OrdersForm orders;
  StatusIsOne statusIsOne;

  // A filter: a message and a log file if the status is 1, else the
  // summary set to a value.
  {
    // The union member set on each action follows its action number: 2 with message, 3 with
    // logFile, and 4 below with setFields.
    KQFilterActionStruct ifActions[2] = {};
    ifActions[0].action = 2;
    ifActions[0].u.message = KQFilterStatusStruct{KQ_MESSAGE_ERROR, 10000,
                                                  const_cast<char *>("Closed orders stay closed")};
    ifActions[1].action = 3;
    ifActions[1].u.logFile = const_cast<char *>("route.log");
    KQFieldAssignStruct summary{};
    summary.fieldId = kSummaryField;
    summary.assignment.assignType = 1;
    summary.assignment.u.value.dataType = KQ_DATA_TYPE_CHAR;
    summary.assignment.u.value.u.charVal = const_cast<char *>("routed");
    KQFilterActionStruct elseAction{};
    elseAction.action = 4;
    // fieldList points at summary, a local of this block, so summary has to live until the create
    // has been made.
    elseAction.u.setFields.fieldList = KQFieldAssignList{1, &summary};
    KQFilterActionList ifList{2, ifActions}, elseList{1, &elseAction};
    // One property, id 90001, with a text value, so the create sends a property list of one item.
    KQPropStruct colour{90001, {}};
    colour.value.dataType = KQ_DATA_TYPE_CHAR;
    colour.value.u.charVal = const_cast<char *>("blue");
    KQPropList properties{1, &colour};
    // After the name come order 10, the forms, 3 and 1 (the operations and enable, in the order
    // the read returns them), the qualifier, both action lists, help, owner, a null diary, the
    // properties, error options 1 and the error handler's name.
    EXPECT_EQ(KQCreateFilter(&control_, "Route", 10, &orders.connect, 3, 1, &statusIsOne.qualifier,
                             &ifList, &elseList, "routes orders", "Demo", nullptr, &properties, 1,
                             "OnError", nullptr, &status),
              0);

    WorkflowOut read;
    EXPECT_EQ(KQGetFilter(&control_, "Route", &read.order, &read.forms, &read.operations,
                          &read.enable, &read.query, &read.filterIf, &read.filterElse, &read.help,
                          &read.changed, read.owner, read.lastChanged, &read.diary,
                          &read.properties, &read.errorOptions, read.errorName, &status),
              0);

    // The set takes each part by pointer, so the two changed values need variables of their own;
    // every other part is null.
    unsigned int order = 20, enable = 0;
    // The set gives "Dispatch" after the old name, and the delete below uses "Dispatch", so these
    // two names must change together.
    EXPECT_EQ(KQSetFilter(&control_, "Route", "Dispatch", &order, nullptr, nullptr, &enable,
                          nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                          nullptr, nullptr, &status),
              0);
    EXPECT_EQ(KQDeleteFilter(&control_, "Dispatch", 0, nullptr, &status), 0);
  }

  // An active link for two groups on a button: a message in the prompt
  // pane and a process if the status is 1, else the window closed.
  {
    // Action numbers here differ from the filter's: 4 goes with message, 3 with process and 12
    // with closeWindow.
    KQActiveLinkActionStruct ifActions[2] = {};
    ifActions[0].action = 4;
    ifActions[0].u.message =
        KQMessageStruct{KQ_MESSAGE_NOTE, 10001, const_cast<char *>("Order closed"), 1};
    ifActions[1].action = 3;
    ifActions[1].u.process = const_cast<char *>("notify-desk $8$");
    KQActiveLinkActionStruct elseAction{};
    elseAction.action = 12;
    elseAction.u.closeWindow.closeAll = 1;
    KQActiveLinkActionList ifList{2, ifActions}, elseList{1, &elseAction};
    // Two group ids, 0 and 3, so the link's group list has two items; the set below narrows it to
    // 3 alone.
    KQInternalId groupIds[] = {0, 3};
    KQInternalIdList groups{2, groupIds};
    KQInternalId button = 536870920;
    // After the name come order 5, the forms, the groups, execute mask 2, the button as control
    // field, no focus field and enable 1, which is the order KQGetActiveLink returns them in.
    EXPECT_EQ(
        KQCreateActiveLink(&control_, "Close", 5, &orders.connect, &groups, 2, &button, nullptr, 1,
                           &statusIsOne.qualifier, &ifList, &elseList, "closes an order", "Demo",
                           nullptr, nullptr, 0, nullptr, nullptr, &status),
        0);

    WorkflowOut read;
    // The diary is not asked for, and the create above gave none.
    EXPECT_EQ(KQGetActiveLink(&control_, "Close", &read.order, &read.forms, &read.assignedGroups,
                              &read.groups, &read.executeMask, &read.controlField, &read.focusField,
                              &read.enable, &read.query, &read.linkIf, &read.linkElse, &read.help,
                              &read.changed, read.owner, read.lastChanged, nullptr,
                              &read.properties, &read.errorOptions, read.errorName, &status),
              0);

    // Only the group list (to 3) and the execute mask (to 1) are given. The name is not given, so
    // the delete still uses "Close".
    KQInternalId oneGroup = 3;
    KQInternalIdList newGroups{1, &oneGroup};
    unsigned int executeMask = 1;
    EXPECT_EQ(
        KQSetActiveLink(&control_, "Close", nullptr, nullptr, nullptr, &newGroups, &executeMask,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, &status),
        0);
    EXPECT_EQ(KQDeleteActiveLink(&control_, "Close", 0, nullptr, &status), 0);
  }

  // A container owned by the form, viewed by one group and changed by
  // another, referring to a filter by name and to a page outside.
  {
    // Each pair is a group id and a permission: group 0 with 1, and group 3 with 2.
    KQPermissionStruct permissions[] = {{0, 1}, {3, 2}};
    KQPermissionList groups{2, permissions};
    KQInternalId subAdmin = 5;
    KQInternalIdList subAdmins{1, &subAdmin};
    KQContainerOwnerObj owner{};
    owner.type = 2;
    // ownerName is an array inside the struct, so the name is copied into it rather than pointed
    // at.
    std::strcpy(owner.ownerName, "Orders");
    KQContainerOwnerObjList owners{1, &owner};
    KQReferenceStruct references[2] = {};
    references[0].label = const_cast<char *>("Routing");
    references[0].description = const_cast<char *>("the routing filter");
    references[0].type = 5;
    // dataType chooses the union member: 0 uses u.name, filled by strcpy; 1 uses u.external, an
    // external value with its own group list.
    references[0].reference.dataType = 0;
    std::strcpy(references[0].reference.u.name, "Route");
    // The external reference's group list points at everyone, so it must outlive the create.
    KQInternalId everyone = 0;
    references[1].label = const_cast<char *>("Handbook");
    references[1].description = const_cast<char *>("how orders are handled");
    references[1].type = 32;
    references[1].reference.dataType = 1;
    references[1].reference.u.external.groups = KQInternalIdList{1, &everyone};
    references[1].reference.u.external.value.dataType = KQ_DATA_TYPE_CHAR;
    references[1].reference.u.external.value.u.charVal =
        const_cast<char *>("https://example.com/handbook");
    KQReferenceList referenceList{2, references};
    // After the name come the permissions, sub-administrators, owners, label, description, type 1,
    // the references, another 1, help text and owner. The last three parts are null.
    EXPECT_EQ(KQCreateContainer(&control_, "Desk", &groups, &subAdmins, &owners, "Desk tools",
                                "What the order desk uses", 1, &referenceList, 1,
                                "for the order desk", "Demo", nullptr, nullptr, nullptr, &status),
              0);

    ContainerOut read;
    // The read fills both permission lists, the sub-administrators, owners and references, the
    // parts the create gave in full.
    EXPECT_EQ(KQGetContainer(&control_, "Desk", nullptr, &read.assignedGroups, &read.groups,
                             &read.subAdmins, &read.owners, &read.label, &read.description,
                             &read.type, &read.references, &read.help, read.owner, &read.changed,
                             read.lastChanged, nullptr, &read.properties, &status),
              0);

    EXPECT_EQ(
        KQSetContainer(&control_, "Desk", nullptr, nullptr, nullptr, nullptr, "Desk kit", nullptr,
                       nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
        0);
    // Deleted under the name the create used.
    EXPECT_EQ(KQDeleteContainer(&control_, "Desk", 0, nullptr, &status), 0);
  }
  // Close comes before the comparison, so the logs checked hold everything recorded in this
  // session.
  Close();

  // Both logs in folder_ are compared whole with their golden files, so an extra, missing or
  // changed line anywhere fails the test.
  EXPECT_EQ(LinesOf(folder_ / "cmd.log"), LinesOf(GoldenFolder() / "workflow.cmd"));
  EXPECT_EQ(LinesOf(folder_ / "res.log"), LinesOf(GoldenFolder() / "workflow.res"));
}

// The section of an active link's create stands after the work on its
// report files: it shows the warning a missing file added and follows the
// section of the upload a present file made.
TEST_F(RecordedWorkflowTest, AnActiveLinksSectionFollowsItsReportFiles) {
  // The temporary stream writes the file and closes at the end of this statement, so present.rpt
  // exists before Open; missing.rpt is never made.
  std::ofstream(folder_ / "present.rpt") << "report bytes";
  // The variable is set before Open and lasts as long as reports, which is the rest of the test.
  ScopedEnvironment reports("KQREPORT_FOLDER", folder_.c_str());
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OrdersForm orders;
  const struct {
    const char *link;
    const char *file;
    int result;
    // The lines expected right after the link's results header: a warning status for the missing
    // file and an empty status list for the present one.
    Strings section;
  } cases[] = {
      {"Missing",
       "missing.rpt",
       1,
       {"Return Code: WARNING", "Status List: 1 items",
        "Status Struct:", "   Message type: WARNING", "   Message number: 450"}},
      {"Present", "present.rpt", 0, {"Return Code: OK", "Status List: 0 items"}},
  };
  for (const auto &c : cases) {
    // The literal is split after each \x01 because a hex escape takes every hex digit that
    // follows; written as one piece, "\x0121" would be read as a single escape.
    std::string text = std::string(
                           "print\nReport: \x01"
                           "21=2\x01"
                           "22=") +
                       c.file;
    // Action 1 goes with the macro member. macroText points into text, which lives until the end
    // of this iteration, past the create.
    KQActiveLinkActionStruct macro{};
    macro.action = 1;
    std::strcpy(macro.u.macro.macroName, "Print");
    macro.u.macro.macroText = text.data();
    KQActiveLinkActionList actions{1, &macro};
    KQInternalId group = 1;
    KQInternalIdList groups{1, &group};
    OwnedStatus status;
    // c.result is 1 for the missing file and 0 for the present one; streaming c.link names the
    // case that failed.
    EXPECT_EQ(KQCreateActiveLink(&control_, c.link, 1, &orders.connect, &groups, 0, nullptr,
                                 nullptr, 1, nullptr, &actions, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, 0, nullptr, nullptr, &status),
              c.result)
        << c.link;
  }
  Close();

  const Strings lines = LinesOf(folder_ / "res.log");
  // If no upload was recorded, upload is lines.end() and the checks after the loop fail.
  const auto upload = std::find(lines.begin(), lines.end(), "   KQSetSupportFile results");
  auto header = lines.begin();
  for (const auto &c : cases) {
    // Each search starts where the last one stopped, so the headers found follow the order of
    // cases: Missing first, then Present.
    header = std::find(header, lines.end(), "   KQCreateActiveLink results");
    ASSERT_NE(header, lines.end()) << c.link;
    // The slice is as long as the expected section but clamped to the log's end. A short log then
    // gives a shorter slice and a failed comparison instead of reading past the end.
    const Strings section(
        header + 1,
        header + 1 + std::min<std::ptrdiff_t>(c.section.size(), lines.end() - header - 1));
    EXPECT_EQ(section, c.section) << c.link;
    // Stepping past the header keeps the next find from stopping on the same line.
    ++header;
  }
  // The upload's own section comes first.
  EXPECT_LT(upload, header);
  // After the loop, header is one past the second create header, so the check above puts the
  // upload's header before it; this check makes sure the upload header was found at all.
  EXPECT_NE(upload, lines.end());
}

}  // namespace
}  // namespace kq::test
