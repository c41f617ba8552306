// The results sections of the calls that read several objects at once: per
// object its name or id (or "???"), whether it exists, and the parts the
// caller asked for, indented under it; a missing object shows no parts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "recording/print_definitions.h"
#include "recording/print_workflow.h"
#include "recording/several_objects.h"
#include "recording_fixture.h"

namespace kq::test {
namespace {

using recording::Out;

// Renders the section into a string and expects the printer to accept the call name; the braces
// end `out`'s life before `text` is returned.
std::string Printed(const char *call, const SeveralOutputs &several) {
  std::string text;
  {
    Out out(&text);
    EXPECT_TRUE(recording::PrintSeveralObjects(out, call, several));
  }
  return text;
}

TEST(SeveralObjects, FieldsByReturnedOrRequestedIdOrUnknown) {
  KQInternalId requestedIds[] = {7, 8, 9};
  KQInternalIdList requested{3, requestedIds};
  KQBoolean flags[] = {1, 0, 1};
  KQBooleanList exists{3, flags};
  KQInternalId returnedIds[] = {536870913};  // the server named only the first
  KQInternalIdList ids{1, returnedIds};
  KQNameType nameItems[] = {"Total", "", "Status"};
  KQNameList names{3, nameItems};
  uint32_t typeItems[] = {2, 0, 6};
  KQUnsignedIntList dataTypes{3, typeItems};
  KQTimestamp times[] = {1700000000, 0, 1700000100};
  KQTimestampList timestamps{3, times};
  // The outputs in the call's order after the requested list; those not
  // set stay absent.
  RecordedValue all[16] = {};
  // The slots this test fills are: 0 the requested ids, 1 the exists flags, 2 the returned ids, 3
  // the names, 5 the data types and 15 the timestamps. Slot 4 and slots 6 to 14 stay empty, so
  // their lines never appear.
  all[0] = Output("", &requested);
  all[1] = Output("", &exists);
  all[2] = Output("", &ids);
  all[3] = Output("", &names);
  all[5] = Output("", &dataTypes);
  all[15] = Output("", &timestamps);
  EXPECT_EQ(Printed("KQGetMultipleFields", SeveralOutputs{all, 16}),
            "Field ID: 536870913\n"
            "   Exists?: TRUE\n"
            "   Field Name: Total\n"
            "   Data Type: 2\n"
            "   Last Update Time: 1700000000\n"
            "Field ID: 8\n"
            "   Exists?: FALSE\n"
            "Field ID: 9\n"
            "   Exists?: TRUE\n"
            "   Field Name: Status\n"
            "   Data Type: 6\n"
            "   Last Update Time: 1700000100\n");
  // Without the requested list or ids: "???".
  RecordedValue bare[] = {RecordedValue{}, Output("", &exists)};
  EXPECT_EQ(Printed("KQGetMultipleFields", SeveralOutputs{bare, 2}),
            "Field ID: ???\n   Exists?: TRUE\nField ID: ???\n   Exists?: FALSE\n"
            "Field ID: ???\n   Exists?: TRUE\n");
}

// An output of another type than the row expects is not read.
TEST(SeveralObjects, FormsWithTheirDefaultViewAndAMismatchedOutputLeftOut) {
  // Slot 3 holds an id list where the schema row reads another type, so that slot prints nothing.
  // Slot 13's view name prints as "Default VUI".
  KQBoolean flags[] = {1};
  KQBooleanList exists{1, flags};
  KQNameType nameItems[] = {"Orders"};
  KQNameList names{1, nameItems};
  KQNameType viewItems[] = {"Default Admin View"};
  KQNameList views{1, viewItems};
  KQInternalId wrong[] = {5};
  KQInternalIdList notSchemas{1, wrong};
  RecordedValue all[14] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &notSchemas);
  all[13] = Output("", &views);
  EXPECT_EQ(Printed("KQGetMultipleSchemas", SeveralOutputs{all, 14}),
            "Schema Name: Orders\n   Exists?: TRUE\n   Default VUI: Default Admin View\n");
  std::string text;
  Out out(&text);
  // "KQGetEntry" is not a call this printer knows, so it returns false for the same outputs.
  EXPECT_FALSE(recording::PrintSeveralObjects(out, "KQGetEntry", SeveralOutputs{all, 14}));
}

// A menu that exists shows its refresh code and its menu three blanks in.
TEST(SeveralObjects, CharacterMenusWithTheirRefreshCodeAndMenu) {
  // Slot 3 carries the refresh codes. "Gone" does not exist, so its code of 0 is never printed.
  KQBoolean flags[] = {1, 0};
  KQBooleanList exists{2, flags};
  KQNameType nameItems[] = {"Status", "Gone"};
  KQNameList names{2, nameItems};
  uint32_t codes[] = {2, 0};
  KQUnsignedIntList refreshCodes{2, codes};
  RecordedValue all[11] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &refreshCodes);
  EXPECT_EQ(Printed("KQGetMultipleCharMenus", SeveralOutputs{all, 11}),
            "Char Menu Name: Status\n   Exists?: TRUE\n   Refresh Code: 2\n"
            "Char Menu Name: Gone\n   Exists?: FALSE\n");
}

// A filter that exists shows its order, its forms (a form list only), its
// masks, condition and both action lists, the indented tail and its error
// handler.
TEST(SeveralObjects, FiltersWithTheirFormsActionsAndErrorHandler) {
  KQBoolean flags[] = {1, 0};
  KQBooleanList exists{2, flags};
  KQNameType nameItems[] = {"Route", "Gone"};
  KQNameList names{2, nameItems};
  uint32_t orderItems[] = {500, 0};
  KQUnsignedIntList orders{2, orderItems};
  KQNameType formNames[2] = {"Orders", "Tickets"};
  KQNameList formList{2, formNames};
  KQWorkflowConnectStruct formItems[2] = {};
  formItems[0].type = 1;
  formItems[0].u.schemaList = &formList;
  KQWorkflowConnectList forms{2, formItems};
  uint32_t enableItems[] = {1, 0};
  KQUnsignedIntList enables{2, enableItems};
  KQQualifierStruct queryItems[2] = {};
  KQQualifierList queries{2, queryItems};
  KQFilterActionList noActions[2] = {};
  KQFilterActionListList ifActions{2, noActions}, elseActions{2, noActions};
  char help[] = "Routes orders";
  char *helpItems[] = {help, nullptr};
  KQTextStringList helpTexts{2, helpItems};
  KQNameType handlerItems[] = {"OnError", ""};
  KQNameList errorNames{2, handlerItems};
  RecordedValue all[18] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &orders);
  all[4] = Output("", &forms);
  all[6] = Output("", &enables);
  all[7] = Output("", &queries);
  all[8] = Output("", &ifActions);
  all[9] = Output("", &elseActions);
  all[10] = Output("", &helpTexts);
  all[17] = Output("", &errorNames);
  EXPECT_EQ(Printed("KQGetMultipleFilters", SeveralOutputs{all, 18}),
            "Filter Name: Route\n"
            "   Exists?: TRUE\n"
            "   Execution Order: 500\n"
            "    Schema List: (2)  Orders, Tickets\n"
            "   Enable Flag: 1\n"
            "   Qualifier Struct:\n"
            "      Operation: <none>\n"
            "   If Action List: 0 items\n"
            "   Else Action List: 0 items\n"
            "   Help Text: Routes orders\n"
            "   ErrorFilter Name: OnError\n"
            "Filter Name: Gone\n"
            "   Exists?: FALSE\n");
}

// When an escalation runs, as a read of several escalations shows it on one
// line and a read of one shows it part by part.
TEST(SeveralObjects, EscalationTimesByKind) {
  // `several` is the expected text from the read of several escalations and `one` from the
  // single-object printer. Kind 1 reads the interval. Kind 2 prints its masks in 8-digit hex on
  // one line, and the single printer gives the same masks in decimal, for example 0x41 as 65.
  // Kinds 0 and 7 print as "Unknown Type" in the read of several, yet the single printer shows
  // zeroed date parts for them.
  struct Case {
    uint32_t kind;
    int32_t interval;
    KQDayStruct day;
    const char *several;
    const char *one;
  };
  const Case cases[] = {
      {1, 300, {}, "   Fire Interval: 300\n", "Escalation Interval: 300\n"},
      {2,
       0,
       {0x40000001, 0x41, 0x800001, 30},
       "   Fire Times: mdy 0x40000001 wkdy 0x00000041 hr 0x00800001 min 30\n",
       "Escalation Monthday: 1073741825\nEscalation Weekday: 65\n"
       "Escalation Hourmask: 8388609\nEscalation Minute: 30\n"},
      {0,
       0,
       {},
       "   Unknown Type: 0\n",
       "Escalation Monthday: 0\nEscalation Weekday: 0\nEscalation Hourmask: 0\n"
       "Escalation Minute: 0\n"},
      {7,
       0,
       {},
       "   Unknown Type: 7\n",
       "Escalation Monthday: 0\nEscalation Weekday: 0\nEscalation Hourmask: 0\n"
       "Escalation Minute: 0\n"},
  };
  for (const Case &c : cases) {
    KQEscalationTmStruct time{};
    time.escalationTmType = c.kind;
    // Only the union member that the kind selects is set; kinds 0 and 7 get the zeroed day.
    if (c.kind == 1)
      time.u.interval = c.interval;
    else
      time.u.date = c.day;
    KQBoolean flag = 1;
    KQBooleanList exists{1, &flag};
    KQNameType name = "Nightly";
    KQNameList names{1, &name};
    KQEscalationTmList times{1, &time};
    // The slots are 0 empty, 1 exists, 2 names and 3 times, so the heading uses the name.
    RecordedValue all[4] = {RecordedValue{}, Output("", &exists), Output("", &names),
                            Output("", &times)};
    EXPECT_EQ(Printed("KQGetMultipleEscalations", SeveralOutputs{all, 4}),
              std::string("Escalation Name: Nightly\n   Exists?: TRUE\n") + c.several)
        << c.kind;
    // Prints the same time struct through the single-object printer so both formats are checked
    // against one value.
    std::string one;
    {
      Out out(&one);
      recording::PrintEscalationTmStruct(out, &time);
    }
    EXPECT_EQ(one, c.one) << c.kind;
  }
}

// An active link shows its group list before its assigned group list, and
// its control and focus fields unsigned.
TEST(SeveralObjects, ActiveLinksWithTheirGroupsAndFields) {
  // The group list comes from slot 6 yet prints before the assigned list from slot 5. Both group
  // lines sit four blanks in. The control id 3000000000 does not fit an int32, so it checks that
  // ids print unsigned.
  KQBoolean flag = 1;
  KQBooleanList exists{1, &flag};
  KQNameType name = "Open Details";
  KQNameList names{1, &name};
  KQInternalId assignedItems[] = {3};
  KQInternalId groupItems[] = {1, 2};
  KQInternalIdList assigned{1, assignedItems}, groups{2, groupItems};
  KQInternalIdListList assignedLists{1, &assigned}, groupLists{1, &groups};
  KQInternalId control = 3000000000u, focus = 536870913u;
  KQInternalIdList controlFields{1, &control}, focusFields{1, &focus};
  KQActiveLinkActionList noActions{};
  KQActiveLinkActionListList elseActions{1, &noActions};
  RecordedValue all[22] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[5] = Output("", &assignedLists);
  all[6] = Output("", &groupLists);
  all[8] = Output("", &controlFields);
  all[9] = Output("", &focusFields);
  all[13] = Output("", &elseActions);
  EXPECT_EQ(Printed("KQGetMultipleActiveLinks", SeveralOutputs{all, 22}),
            "Active Link Name: Open Details\n"
            "   Exists?: TRUE\n"
            "    Group List: (2)  1, 2\n"
            "    Assigned Group List: (1)  3\n"
            "   Control Field: 3000000000\n"
            "   Focus Field: 536870913\n"
            "   Active Link Else Action List: 0 items\n");
}

// A container's parts stand level with its name: of its two permission
// lists the container's own, under "Permissions"; then the tail, its time
// before its owner although the call hands the owner over first.
TEST(SeveralObjects, ContainersWithTheirPermissionsAndTail) {
  // The assigned permissions (slot 3) are not printed. Only the container's own list (slot 4,
  // group 9 with value 2) appears, printed as CHANGE. Each line of that list carries the word
  // "Permissions" as a prefix with no separator. The sub-admin line has one leading blank. The
  // timestamp in slot 13 prints before the owner in slot 12.
  KQBoolean flag = 1;
  KQBooleanList exists{1, &flag};
  KQNameType name = "Guide";
  KQNameList names{1, &name};
  KQPermissionStruct assignedItem{7, 1}, ownItem{9, 2};
  KQPermissionList assigned{1, &assignedItem}, own{1, &ownItem};
  KQPermissionListList assignedLists{1, &assigned}, ownLists{1, &own};
  KQInternalId subAdminItems[] = {4};
  KQInternalIdList subAdmins{1, subAdminItems};
  KQInternalIdListList subAdminLists{1, &subAdmins};
  char label[] = "Start here";
  char *labelItems[] = {label};
  KQTextStringList labels{1, labelItems};
  uint32_t typeItems[] = {1};
  KQUnsignedIntList types{1, typeItems};
  KQNameType ownerItems[] = {"Demo"};
  KQNameList owners{1, ownerItems};
  KQTimestamp timeItems[] = {1700000000};
  KQTimestampList timestamps{1, timeItems};
  RecordedValue all[17] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &assignedLists);
  all[4] = Output("", &ownLists);
  all[5] = Output("", &subAdminLists);
  all[7] = Output("", &labels);
  all[9] = Output("", &types);
  all[12] = Output("", &owners);
  all[13] = Output("", &timestamps);
  EXPECT_EQ(Printed("KQGetMultipleContainers", SeveralOutputs{all, 17}),
            "Container Name: Guide\n"
            "   Exists?: TRUE\n"
            "PermissionsPermission List: 1 items\n"
            "Permissions   Permission Struct:\n"
            "Permissions      Group id: 9\n"
            "Permissions      Permissions: CHANGE\n"
            " Sub Admin Group List: (1)  4\n"
            "Label: Start here\n"
            "Type: 1\n"
            "Last Update Time: 1700000000\n"
            "Owner: Demo\n");
}

// Each image after an empty line; its size from its data.
TEST(SeveralObjects, ImagesWithTheirSizeFromTheData) {
  // The size line comes from the image data's length (4 bytes here), not from a separate output.
  // Each heading is preceded by an empty line. "banner" does not exist, so its null type, null
  // checksum and empty data are never read.
  KQBoolean flags[] = {1, 0};
  KQBooleanList exists{2, flags};
  KQNameType nameItems[] = {"logo", "banner"};
  KQNameList names{2, nameItems};
  char png[] = "png";
  char *typeItems[] = {png, nullptr};
  KQTextStringList types{2, typeItems};
  char bytes[] = "\x89PNG";
  KQImageDataStruct dataItems[] = {{4, bytes}, {0, nullptr}};
  KQImageDataList data{2, dataItems};
  char sum[] = "0f3c";
  char *sumItems[] = {sum, nullptr};
  KQTextStringList checksums{2, sumItems};
  RecordedValue all[13] = {};
  all[1] = Output("", &exists);
  all[2] = Output("", &names);
  all[3] = Output("", &types);
  all[11] = Output("", &checksums);
  all[12] = Output("", &data);
  EXPECT_EQ(Printed("KQGetMultipleImages", SeveralOutputs{all, 13}),
            "\nImage Name: logo\n"
            "   Exists?: TRUE\n"
            "   Image Type: png\n"
            "   Image Size: 4\n"
            "   CheckSum: 0f3c\n"
            "\nImage Name: banner\n"
            "   Exists?: FALSE\n");
}

// Entry points have no exists list: each named one is shown, with the parts
// that came back for it.
TEST(SeveralObjects, EntryPointsByTheirNames) {
  // With no exists list, the names in slot 1 decide the objects, and none of their lines is
  // indented. Queue's null label prints as the bare "Entry Point Display Label:" with nothing
  // after the colon.
  KQNameType nameItems[] = {"Start", "Queue"};
  KQNameList names{2, nameItems};
  uint32_t typeItems[] = {1, 2};
  KQUnsignedIntList types{2, typeItems};
  char begin[] = "Begin";
  char *labelItems[] = {begin, nullptr};
  KQTextStringList labels{2, labelItems};
  KQTimestamp times[] = {100, 200};
  KQTimestampList timestamps{2, times};
  RecordedValue all[13] = {};
  all[1] = Output("", &names);
  all[2] = Output("", &types);
  all[3] = Output("", &labels);
  all[11] = Output("", &timestamps);
  EXPECT_EQ(Printed("KQGetMultipleEntryPoints", SeveralOutputs{all, 13}),
            "Entry Point Name: Start\n"
            "Entry Point Type: 1\n"
            "Entry Point Display Label: Begin\n"
            "Last Update Time: 100\n"
            "Entry Point Name: Queue\n"
            "Entry Point Type: 2\n"
            "Entry Point Display Label:\n"
            "Last Update Time: 200\n");
}

// External field candidates have no names: each is its mapping, its limits
// and its data type, with no heading.
TEST(SeveralObjects, ExternalFieldCandidatesOneAfterTheOther) {
  // The expected text is built from the mapping printer itself, with an empty prefix, so the test
  // does not depend on the mapping's format. Each candidate is its mapping followed by "Datatype:"
  // with two blanks.
  KQFieldMappingStruct mappingItems[2] = {};
  mappingItems[0].fieldType = 1;
  mappingItems[1].fieldType = 1;
  KQFieldMappingList mappings{2, mappingItems};
  uint32_t typeItems[] = {4, 2};
  KQUnsignedIntList dataTypes{2, typeItems};
  RecordedValue all[4] = {};
  all[1] = Output("", &mappings);
  all[3] = Output("", &dataTypes);
  std::string mapping;
  {
    Out out(&mapping);
    recording::PrintFieldMappingStruct(out, "", &mappingItems[0]);
  }
  // An empty mapping text would let the comparison pass on the data-type lines alone.
  ASSERT_FALSE(mapping.empty());
  EXPECT_EQ(Printed("KQGetMultipleExtFieldCandidates", SeveralOutputs{all, 4}),
            mapping + "Datatype:  4\n" + mapping + "Datatype:  2\n");
}

}  // namespace
}  // namespace kq::test
