// The results sections of the calls that read several filters, escalations,
// active links, containers or images, recorded against the loopback server:
// each call hands every output over in its own order, and each part lands
// under its own label with the value the server sent for it (written by hand
// from what each object shows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kq/containers.h"
#include "kq/heap.h"
#include "kq/images.h"
#include "kq/release.h"
#include "kq/workflow.h"
#include "recorded_session_fixture.h"
#include "server/admin_server.h"
#include "wire/wire_records.h"

namespace kq::test {
namespace {

// Call numbers by which the admin server's Answer and SetStatuses below pick the call they apply
// to.
constexpr uint32_t kActiveLinks = 82, kFilters = 83, kEscalations = 84, kContainers = 85,
                   kImage = 155, kImages = 166;

// Wraps a text as a counted string whose length includes the terminating null, so
// Counted("Orders") has length 7. The pointer is borrowed, so the text must outlive every use; the
// literals used here do.
KQCountedString Counted(const char *text) {
  return KQCountedString{static_cast<uint32_t>(std::strlen(text) + 1), const_cast<char *>(text)};
}

// The lines of a call's section (its first, or the one `later` sections on)
// from its return code up to its status list.
Strings SectionOf(const Strings &lines, const std::string &call, int later = 0) {
  // A header matches only as the exact line of three spaces, the call name and " results". `later`
  // is decremented only on a match, because || stops at its first true operand, so later = 1 skips
  // the first matching section and takes the second.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "   " + call + " results" || later-- > 0) continue;
    Strings parts;
    // Collection stops before the first line starting with "Status List:", or at the file's end,
    // so the returned lines begin at the return code.
    for (std::size_t j = i + 1; j < lines.size() && lines[j].rfind("Status List:", 0) != 0; ++j)
      parts.push_back(lines[j]);
    return parts;
  }
  // A missing section yields one telling line rather than an empty list, so a failed comparison
  // names the call that was not found.
  return {"no section of " + call};
}

// Each test registers the admin server's answers once. The lists in every reply point into members
// of this fixture, so those members must stay alive and unchanged while the server answers.
class RecordedSeveralObjectsTest : public RecordedSessionTest {
 protected:
  void SetUp() override {
    RecordedSessionTest::SetUp();
    // The admin server is built on the first-contact server made by the base SetUp, so the base
    // must run first.
    admin_ = std::make_unique<AdminServer>(*server_);
    // Parts most objects share: one object, which exists.
    one_ = KQBooleanList{1, &yes_};
    none_ = KQQualifierList{1, &noQuery_};
    noFilterActions_ = KQFilterActionListList{1, &emptyFilterActions_};
    noLinkActions_ = KQActiveLinkActionListList{1, &emptyLinkActions_};
    noProperties_ = KQFieldValueListList{1, &emptyProperties_};
    owners_ = KQNameList{1, &owner_};
    changers_ = KQNameList{1, &changer_};
    // Two filters are sent. "Route" exists and has every part filled in. "Gone" does not exist and
    // has zeroed parts, and its expected section shows only its name and "Exists?: FALSE".
    admin_->Answer<GetMultipleObjectsArgs, GetMultipleFiltersResult>(
        kFilters, [this](const GetMultipleObjectsArgs &, GetMultipleFiltersResult &reply) {
          reply.exists = KQBooleanList{2, filterExists_};
          reply.names = KQNameList{2, filterNames_};
          reply.orders = KQUnsignedIntList{2, filterOrders_};
          // Only the first filter gets a form list: type 1 pointing at the one-name list, which
          // prints as "Schema List: (1)  Orders". The second keeps its zeroed entry.
          filterForms_[0].type = 1;
          filterForms_[0].u.schemaList = &ordersForm_;
          reply.forms = WorkflowConnectWireList{2, filterForms_};
          reply.operationMasks = KQUnsignedIntList{2, filterOperations_};
          reply.enables = KQUnsignedIntList{2, filterEnables_};
          reply.queries = KQQualifierList{2, filterQueries_};
          reply.ifActions = KQFilterActionListList{2, filterActions_};
          reply.elseActions = KQFilterActionListList{2, filterActions_};
          reply.helpTexts = KQCountedStringList{2, filterHelps_};
          reply.changed = KQTimestampList{2, filterTimes_};
          reply.owners = KQNameList{2, filterOwners_};
          reply.lastChangers = KQNameList{2, filterChangers_};
          reply.properties = KQFieldValueListList{2, filterProperties_};
          reply.errorOptions = KQUnsignedIntList{2, filterErrorOptions_};
          reply.errorFilters = KQNameList{2, filterErrorNames_};
        });
    admin_->Answer<GetMultipleObjectsArgs, GetMultipleEscalationsResult>(
        kEscalations, [this](const GetMultipleObjectsArgs &, GetMultipleEscalationsResult &reply) {
          reply.exists = one_;
          reply.names = KQNameList{1, &escalationName_};
          // Tag 2 goes with the date member. Its four numbers print as "mdy 0x00000001 wkdy
          // 0x00000041 hr 0x00800001 min 30".
          escalationTime_.escalationTmType = 2;
          escalationTime_.u.date = KQDayStruct{1, 0x41, 0x800001, 30};
          reply.times = KQEscalationTmList{1, &escalationTime_};
          // The escalation points at the two-name list, which prints as "(2)  Orders, Tickets".
          escalationForms_.type = 1;
          escalationForms_.u.schemaList = &twoForms_;
          reply.forms = WorkflowConnectWireList{1, &escalationForms_};
          reply.enables = KQUnsignedIntList{1, &enabled_};
          reply.queries = none_;
          reply.ifActions = noFilterActions_;
          reply.elseActions = noFilterActions_;
          reply.helpTexts = KQCountedStringList{1, &escalationHelp_};
          reply.changed = KQTimestampList{1, &escalationTime2_};
          reply.owners = owners_;
          reply.lastChangers = changers_;
          reply.properties = noProperties_;
        });
    admin_->Answer<GetMultipleObjectsArgs, GetMultipleActiveLinksResult>(
        kActiveLinks, [this](const GetMultipleObjectsArgs &, GetMultipleActiveLinksResult &reply) {
          reply.exists = one_;
          reply.names = KQNameList{1, &linkName_};
          reply.orders = KQUnsignedIntList{1, &linkOrder_};
          // The link's form entry stays zeroed, so no schema-list line is expected for it.
          reply.forms = WorkflowConnectWireList{1, &noForms_};
          reply.assignedGroups = KQInternalIdListList{1, &assignedGroups_};
          reply.groups = KQInternalIdListList{1, &groups_};
          reply.executeMasks = KQUnsignedIntList{1, &enabled_};
          // 3000000000 is above the largest signed 32-bit value, so the expected "Control Field:
          // 3000000000" shows the id written as unsigned.
          reply.controlFields = KQInternalIdList{1, &controlField_};
          reply.focusFields = KQInternalIdList{1, &focusField_};
          reply.enables = KQUnsignedIntList{1, &enabled_};
          reply.queries = none_;
          reply.ifActions = noLinkActions_;
          reply.elseActions = noLinkActions_;
          reply.helpTexts = KQCountedStringList{1, &linkHelp_};
          reply.changed = KQTimestampList{1, &linkTime_};
          reply.owners = owners_;
          reply.lastChangers = changers_;
          reply.properties = noProperties_;
          reply.errorOptions = KQUnsignedIntList{1, &zero_};
          reply.errorHandlers = KQNameList{1, &noName_};
        });
    admin_->Answer<GetMultipleContainersArgs, GetMultipleContainersResult>(
        kContainers, [this](const GetMultipleContainersArgs &, GetMultipleContainersResult &reply) {
          reply.exists = one_;
          reply.names = KQNameList{1, &containerName_};
          // Two permission lists are sent: group 7 with value 1 and group 9 with value 2. The
          // expected section holds only the group 9 list, with its value shown as CHANGE.
          reply.secondPermissions = KQPermissionListList{1, &assignedPermissions_};
          reply.permissions = KQPermissionListList{1, &ownPermissions_};
          reply.subadmins = KQInternalIdListList{1, &subAdmins_};
          reply.ownerObjects = KQContainerOwnerObjListList{1, &noOwners_};
          reply.labels = KQCountedStringList{1, &containerLabel_};
          reply.descriptions = KQCountedStringList{1, &containerDescription_};
          reply.types = KQUnsignedIntList{1, &enabled_};
          reply.references = KQReferenceListList{1, &noReferences_};
          reply.helpTexts = KQCountedStringList{1, &containerHelp_};
          reply.changed = KQTimestampList{1, &containerTime_};
          reply.owners = owners_;
          reply.lastChangers = changers_;
          reply.properties = noProperties_;
        });
    admin_->Answer<GetMultipleImagesArgs, GetMultipleImagesResult>(
        kImages, [this](const GetMultipleImagesArgs &, GetMultipleImagesResult &reply) {
          // One transfer is marked as its own last chunk. imageData carries four bytes, matching
          // imageDataLength and the first image's size of 4.
          reply.control.transferId = 1;
          reply.control.lastChunk = 1;
          reply.flags = KQBooleanList{2, imageExists_};
          reply.names = KQNameList{2, imageNames_};
          reply.types = KQCountedStringList{2, imageTypes_};
          reply.lastUpdates = KQTimestampList{2, imageTimes_};
          reply.descriptions = KQCountedStringList{2, imageDescriptions_};
          reply.helpTexts = KQCountedStringList{2, imageHelps_};
          reply.owners = KQNameList{2, imageOwners_};
          reply.lastChangedBy = KQNameList{2, imageChangers_};
          reply.objectProperties = KQFieldValueListList{2, imageProperties_};
          reply.imageSizes = KQUnsignedIntList{2, imageSizes_};
          reply.checksums = KQCountedStringList{2, imageChecksums_};
          reply.imageData = imageBytes_;
          reply.imageDataLength = 4;
        });
  }
  // The base stops the session and the loopback server first, and only then is the admin server
  // released.
  void TearDown() override {
    RecordedSessionTest::TearDown();
    admin_.reset();
  }

  std::unique_ptr<AdminServer> admin_;

  // What the server sends, alive while it runs.
  KQBoolean yes_ = 1;
  KQBooleanList one_{};
  KQQualifierStruct noQuery_{};
  KQQualifierList none_{};
  KQFilterActionList emptyFilterActions_{};
  KQFilterActionListList noFilterActions_{};
  KQActiveLinkActionList emptyLinkActions_{};
  KQActiveLinkActionListList noLinkActions_{};
  KQFieldValueList emptyProperties_{};
  KQFieldValueListList noProperties_{};
  // noName_ is empty, so the link's error handler prints as "ErrorActlink Name: " with nothing
  // after it.
  KQNameType owner_ = "Ann", changer_ = "Bob", noName_ = "";
  KQNameList owners_{}, changers_{};
  uint32_t enabled_ = 1, zero_ = 0;
  // These counted-string arrays are declared before the lists at 624 that point at them, and
  // members initialise in declaration order, so the pointers are valid.
  KQCountedString orders_[1] = {Counted("Orders")};
  KQCountedString orderAndTicket_[2] = {Counted("Orders"), Counted("Tickets")};
  KQCountedStringList ordersForm_{1, orders_}, twoForms_{2, orderAndTicket_};
  WorkflowConnectWire noForms_{};

  // Index 0 describes the existing filter and index 1 the missing one. Every per-filter array has
  // two entries to match the counts of 2 in the reply.
  KQBoolean filterExists_[2] = {1, 0};
  KQNameType filterNames_[2] = {"Route", "Gone"};
  uint32_t filterOrders_[2] = {500, 0}, filterOperations_[2] = {3, 0}, filterEnables_[2] = {1, 0},
           filterErrorOptions_[2] = {1, 0};
  WorkflowConnectWire filterForms_[2] = {};
  KQQualifierStruct filterQueries_[2] = {};
  KQFilterActionList filterActions_[2] = {};
  KQCountedString filterHelps_[2] = {Counted("routes orders"), Counted("")};
  KQTimestamp filterTimes_[2] = {1700000000, 0};
  KQNameType filterOwners_[2] = {"Ann", ""}, filterChangers_[2] = {"Bob", ""};
  KQFieldValueList filterProperties_[2] = {};
  KQNameType filterErrorNames_[2] = {"OnError", ""};

  KQNameType escalationName_ = "Nightly";
  KQEscalationTmStruct escalationTime_{};
  WorkflowConnectWire escalationForms_{};
  KQCountedString escalationHelp_ = Counted("nightly");
  KQTimestamp escalationTime2_ = 1700000100;

  KQNameType linkName_ = "Open";
  uint32_t linkOrder_ = 7;
  KQInternalId assignedIds_[1] = {3}, groupIds_[2] = {1, 2};
  KQInternalIdList assignedGroups_{1, assignedIds_}, groups_{2, groupIds_};
  KQInternalId controlField_ = 3000000000u, focusField_ = 536870913u;
  KQCountedString linkHelp_ = Counted("opens");
  KQTimestamp linkTime_ = 1700000200;

  KQNameType containerName_ = "Guide";
  KQPermissionStruct assignedPermission_{7, 1}, ownPermission_{9, 2};
  KQPermissionList assignedPermissions_{1, &assignedPermission_},
      ownPermissions_{1, &ownPermission_};
  KQInternalId subAdminIds_[1] = {4};
  KQInternalIdList subAdmins_{1, subAdminIds_};
  KQContainerOwnerObjList noOwners_{};
  KQCountedString containerLabel_ = Counted("Start here"), containerDescription_ = Counted("About"),
                  containerHelp_ = Counted("guide help");
  KQReferenceList noReferences_{};
  KQTimestamp containerTime_ = 1700000300;

  // The second image, "banner", is reported missing, and its parts are empty or zero.
  KQBoolean imageExists_[2] = {1, 0};
  KQNameType imageNames_[2] = {"logo", "banner"};
  KQCountedString imageTypes_[2] = {Counted("png"), Counted("")},
                  imageDescriptions_[2] = {Counted("Logo"), Counted("")},
                  imageHelps_[2] = {Counted("the logo"), Counted("")},
                  imageChecksums_[2] = {Counted("c1"), Counted("")};
  KQTimestamp imageTimes_[2] = {77, 0};
  KQNameType imageOwners_[2] = {"Ann", ""}, imageChangers_[2] = {"Bob", ""};
  KQFieldValueList imageProperties_[2] = {};
  uint32_t imageSizes_[2] = {4, 0};
  // Five bytes hold four data bytes plus the literal's terminating null; only four are sent.
  char imageBytes_[5] = "\x89PNG";
};

// Each call asks for every output it can and frees each list afterwards. Then the res.log section
// of every call is matched line by line.
TEST_F(RecordedSeveralObjectsTest, EachPartUnderItsLabel) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));

  // Every output asked for except the change diaries, whose decoding writes
  // sections of its own.
  {
    KQBooleanList exists{};
    KQNameList names{}, owners{}, lastChanged{}, errorNames{};
    KQUnsignedIntList orders{}, operations{}, enables{}, errorOptions{};
    KQWorkflowConnectList forms{};
    KQQualifierList queries{};
    KQFilterActionListList ifActions{}, elseActions{};
    KQTextStringList helps{};
    KQTimestampList times{};
    KQPropListList properties{};
    OwnedStatus status;
    EXPECT_EQ(KQGetMultipleFilters(&control_, 0, nullptr, &exists, &names, &orders, &forms,
                                   &operations, &enables, &queries, &ifActions, &elseActions,
                                   &helps, &times, &owners, &lastChanged, nullptr, &properties,
                                   &errorOptions, &errorNames, &status),
              0);
    // Each output list is released by the free routine of its own type.
    FreeKQBooleanList(&exists, 0);
    for (KQNameList *list : {&names, &owners, &lastChanged, &errorNames}) FreeKQNameList(list, 0);
    for (KQUnsignedIntList *list : {&orders, &operations, &enables, &errorOptions})
      FreeKQUnsignedIntList(list, 0);
    FreeKQWorkflowConnectList(&forms, 0);
    FreeKQQualifierList(&queries, 0);
    FreeKQFilterActionListList(&ifActions, 0);
    FreeKQFilterActionListList(&elseActions, 0);
    FreeKQTextStringList(&helps, 0);
    FreeKQTimestampList(&times, 0);
    FreeKQPropListList(&properties, 0);
  }
  {
    KQBooleanList exists{};
    KQNameList names{}, owners{}, lastChanged{};
    KQEscalationTmList times{};
    KQWorkflowConnectList forms{};
    KQUnsignedIntList enables{};
    KQQualifierList queries{};
    KQFilterActionListList ifActions{}, elseActions{};
    KQTextStringList helps{};
    KQTimestampList changed{};
    KQPropListList properties{};
    OwnedStatus status;
    EXPECT_EQ(
        KQGetMultipleEscalations(&control_, 0, nullptr, &exists, &names, &times, &forms, &enables,
                                 &queries, &ifActions, &elseActions, &helps, &changed, &owners,
                                 &lastChanged, nullptr, &properties, &status),
        0);
    FreeKQBooleanList(&exists, 0);
    for (KQNameList *list : {&names, &owners, &lastChanged}) FreeKQNameList(list, 0);
    KQFree(times.items);  // plain records in one array
    FreeKQWorkflowConnectList(&forms, 0);
    FreeKQUnsignedIntList(&enables, 0);
    FreeKQQualifierList(&queries, 0);
    FreeKQFilterActionListList(&ifActions, 0);
    FreeKQFilterActionListList(&elseActions, 0);
    FreeKQTextStringList(&helps, 0);
    FreeKQTimestampList(&changed, 0);
    FreeKQPropListList(&properties, 0);
  }
  {
    KQBooleanList exists{};
    KQNameList names{}, owners{}, lastChanged{}, errorNames{};
    KQUnsignedIntList orders{}, executeMasks{}, enables{}, errorOptions{};
    KQWorkflowConnectList forms{};
    KQInternalIdListList assigned{}, groups{};
    KQInternalIdList controlFields{}, focusFields{};
    KQQualifierList queries{};
    KQActiveLinkActionListList ifActions{}, elseActions{};
    KQTextStringList helps{};
    KQTimestampList times{};
    KQPropListList properties{};
    OwnedStatus status;
    EXPECT_EQ(KQGetMultipleActiveLinks(&control_, 0, nullptr, &exists, &names, &orders, &forms,
                                       &assigned, &groups, &executeMasks, &controlFields,
                                       &focusFields, &enables, &queries, &ifActions, &elseActions,
                                       &helps, &times, &owners, &lastChanged, nullptr, &properties,
                                       &errorOptions, &errorNames, &status),
              0);
    FreeKQBooleanList(&exists, 0);
    for (KQNameList *list : {&names, &owners, &lastChanged, &errorNames}) FreeKQNameList(list, 0);
    for (KQUnsignedIntList *list : {&orders, &executeMasks, &enables, &errorOptions})
      FreeKQUnsignedIntList(list, 0);
    FreeKQWorkflowConnectList(&forms, 0);
    FreeKQInternalIdListList(&assigned, 0);
    FreeKQInternalIdListList(&groups, 0);
    FreeKQInternalIdList(&controlFields, 0);
    FreeKQInternalIdList(&focusFields, 0);
    FreeKQQualifierList(&queries, 0);
    FreeKQActiveLinkActionListList(&ifActions, 0);
    FreeKQActiveLinkActionListList(&elseActions, 0);
    FreeKQTextStringList(&helps, 0);
    FreeKQTimestampList(&times, 0);
    FreeKQPropListList(&properties, 0);
  }
  {
    KQBooleanList exists{};
    KQNameList names{}, owners{}, lastChanged{};
    KQPermissionListList assigned{}, groups{};
    KQInternalIdListList subAdmins{};
    KQContainerOwnerObjListList ownerObjects{};
    KQTextStringList labels{}, descriptions{}, helps{};
    KQUnsignedIntList types{};
    KQReferenceListList references{};
    KQTimestampList times{};
    KQPropListList properties{};
    OwnedStatus status;
    // The containers call takes extra leading arguments, passed as 0 and nullptr, before its
    // outputs.
    EXPECT_EQ(KQGetMultipleContainers(&control_, 0, nullptr, nullptr, 0, nullptr, nullptr, &exists,
                                      &names, &assigned, &groups, &subAdmins, &ownerObjects,
                                      &labels, &descriptions, &types, &references, &helps, &owners,
                                      &times, &lastChanged, nullptr, &properties, &status),
              0);
    FreeKQBooleanList(&exists, 0);
    for (KQNameList *list : {&names, &owners, &lastChanged}) FreeKQNameList(list, 0);
    FreeKQPermissionListList(&assigned, 0);
    FreeKQPermissionListList(&groups, 0);
    FreeKQInternalIdListList(&subAdmins, 0);
    FreeKQContainerOwnerObjListList(&ownerObjects, 0);
    for (KQTextStringList *list : {&labels, &descriptions, &helps}) FreeKQTextStringList(list, 0);
    FreeKQUnsignedIntList(&types, 0);
    FreeKQReferenceListList(&references, 0);
    FreeKQTimestampList(&times, 0);
    FreeKQPropListList(&properties, 0);
  }
  {
    KQBooleanList exists{};
    KQNameList names{}, owners{}, lastChanged{};
    KQTextStringList types{}, descriptions{}, helps{}, checksums{};
    KQTimestampList times{};
    KQPropListList properties{};
    KQImageDataList images{};
    OwnedStatus status;
    EXPECT_EQ(KQGetMultipleImages(&control_, 0, nullptr, &exists, &names, &types, &times,
                                  &descriptions, &helps, &owners, &lastChanged, nullptr,
                                  &properties, &checksums, &images, &status),
              0);
    FreeKQBooleanList(&exists, 0);
    for (KQNameList *list : {&names, &owners, &lastChanged}) FreeKQNameList(list, 0);
    for (KQTextStringList *list : {&types, &descriptions, &helps, &checksums})
      FreeKQTextStringList(list, 0);
    FreeKQTimestampList(&times, 0);
    FreeKQPropListList(&properties, 0);
    FreeKQImageDataList(&images, 0);
  }
  // A server that fails the read still names its images: they are shown.
  admin_->SetStatuses(kImages, {{KQ_MESSAGE_ERROR, 8001, ""}});
  {
    KQBooleanList exists{};
    KQNameList names{};
    OwnedStatus status;
    // Only existence and names are asked for. With the error status the call returns 2, and the
    // expected second section holds just those lines.
    EXPECT_EQ(
        KQGetMultipleImages(&control_, 0, nullptr, &exists, &names, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status),
        2);
    FreeKQBooleanList(&exists, 0);
    FreeKQNameList(&names, 0);
  }
  Close();

  const Strings results = LinesOf(folder_ / "res.log");
  // The lambda appends to a copy, so emptyWorkflow can be spliced between the head and tail of an
  // expectation without changing either.
  auto with = [](Strings lines, const Strings &more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
  };
  // These are the lines a zeroed qualifier and empty filter action lists print. Filters and
  // escalations share them; active links use their own action labels and are spelled out in full.
  const Strings emptyWorkflow = {"   Qualifier Struct:", "      Operation: <none>",
                                 "   If Action List: 0 items", "   Else Action List: 0 items"};
  // Each label carries what index 0 of the filter arrays set: order 500, mask 3, enable 1, and
  // 1700000000 as the raw timestamp.
  EXPECT_EQ(SectionOf(results, "KQGetMultipleFilters"),
            with(with({"Return Code: OK", "Filter Name: Route", "   Exists?: TRUE",
                       "   Execution Order: 500", "    Schema List: (1)  Orders",
                       "   Operations Bitmask: 3", "   Enable Flag: 1"},
                      emptyWorkflow),
                 {"   Help Text: routes orders", "   Last Update Time: 1700000000", "   Owner: Ann",
                  "   Last Changed: Bob", "   Property List: 0 items",
                  "   ErrorFilter Options Bitmask: 1", "   ErrorFilter Name: OnError",
                  "Filter Name: Gone", "   Exists?: FALSE"}));
  EXPECT_EQ(SectionOf(results, "KQGetMultipleEscalations"),
            with(with({"Return Code: OK", "Escalation Name: Nightly", "   Exists?: TRUE",
                       "   Fire Times: mdy 0x00000001 wkdy 0x00000041 hr 0x00800001 min 30",
                       "    Schema List: (2)  Orders, Tickets", "   Enable Flag: 1"},
                      emptyWorkflow),
                 {"   Help Text: nightly", "   Last Update Time: 1700000100", "   Owner: Ann",
                  "   Last Changed: Bob", "   Property List: 0 items"}));
  // A link attached to no form list shows no schema list.
  EXPECT_EQ(SectionOf(results, "KQGetMultipleActiveLinks"),
            (Strings{"Return Code: OK",
                     "Active Link Name: Open",
                     "   Exists?: TRUE",
                     "   Execution Order: 7",
                     "    Group List: (2)  1, 2",
                     "    Assigned Group List: (1)  3",
                     "   Execute Bitmask: 1",
                     "   Control Field: 3000000000",
                     "   Focus Field: 536870913",
                     "   Enable Flag: 1",
                     "   Qualifier Struct:",
                     "      Operation: <none>",
                     "   Active Link If Action List: 0 items",
                     "   Active Link Else Action List: 0 items",
                     "   Help Text: opens",
                     "   Last Update Time: 1700000200",
                     "   Owner: Ann",
                     "   Last Changed: Bob",
                     "   Property List: 0 items",
                     "   ErrorActlink Options Bitmask: 0",
                     "   ErrorActlink Name: "}));
  // Container lines carry no three-space indent, and the permission lines are prefixed with
  // "Permissions", as the results section writes them.
  EXPECT_EQ(SectionOf(results, "KQGetMultipleContainers"),
            (Strings{"Return Code: OK", "Container Name: Guide", "   Exists?: TRUE",
                     "PermissionsPermission List: 1 items",
                     "Permissions   Permission Struct:", "Permissions      Group id: 9",
                     "Permissions      Permissions: CHANGE", " Sub Admin Group List: (1)  4",
                     "Container Owner Object List: 0 items", "Label: Start here",
                     "Description: About", "Type: 1", "Container Reference List: 0 items",
                     "Help Text: guide help", "Last Update Time: 1700000300", "Owner: Ann",
                     "Last Changed: Bob", "Property List: 0 items"}));
  // Images are separated by empty lines: one after the return code and one before each later
  // image.
  EXPECT_EQ(SectionOf(results, "KQGetMultipleImages"),
            (Strings{"Return Code: OK", "", "Image Name: logo", "   Exists?: TRUE",
                     "   Image Type: png", "   Image Size: 4", "   CheckSum: c1",
                     "   Description: Logo", "   Help Text: the logo", "   Last Update Time: 77",
                     "   Owner: Ann", "   Last Changed: Bob", "   Property List: 0 items", "",
                     "Image Name: banner", "   Exists?: FALSE"}));
  // later = 1 picks the second KQGetMultipleImages section, the one from the failing read.
  EXPECT_EQ(SectionOf(results, "KQGetMultipleImages", 1),
            (Strings{"Return Code: ERROR", "", "Image Name: logo", "   Exists?: TRUE", "",
                     "Image Name: banner", "   Exists?: FALSE"}));
}

// The change diary of one image is shown entry by entry, decoded, and a read
// the server fails still shows every part asked for, cleared.
TEST_F(RecordedSeveralObjectsTest, OneImageShowsItsDiaryDecodedWhateverTheResult) {
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  // The diary is static so the capture-less lambda can refer to it and so it still exists whenever
  // the server answers. sizeof diary also counts the terminating null.
  static char diary[] =
      "100\x04"
      "Ann\x04"
      "first\x03";
  // The single-image call is answered with type "png", length 4 counting its null, and the diary
  // above.
  admin_->Answer<ObjectNameArgs, GetImageResult>(kImage,
                                                 [](const ObjectNameArgs &, GetImageResult &reply) {
                                                   reply.imageType = const_cast<char *>("png");
                                                   reply.imageTypeLength = 4;
                                                   reply.changeDiary = diary;
                                                   reply.changeDiaryLength = sizeof diary;
                                                 });
  // The same image is read twice: first successfully, then after the server is set to fail with
  // 8001, when the call returns 2.
  for (int failing : {0, 1}) {
    if (failing == 1) admin_->SetStatuses(kImage, {{KQ_MESSAGE_ERROR, 8001, ""}});
    char *type = nullptr;
    char *changes = nullptr;
    OwnedStatus status;
    // Only the type and the change diary are asked for; every other output is nullptr.
    EXPECT_EQ(KQGetImage(&control_, "logo", nullptr, &type, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, &changes, nullptr, &status),
              failing == 1 ? 2 : 0);
    std::free(type);
    std::free(changes);
  }
  Close();

  // The diary's decoder writes its own section where the diary is printed.
  const Strings results = LinesOf(folder_ / "res.log");
  // Searching on from the previous match makes the second pass find the second section.
  auto at = results.begin();
  for (const char *code : {"Return Code: OK", "Return Code: ERROR"}) {
    at = std::find(at, results.end(), "   KQGetImage results");
    ASSERT_NE(at, results.end()) << "no section";
    ++at;
    // At most 12 lines are taken, so a short file gives a short vector that fails the comparison
    // instead of reading past the end.
    const Strings section(at, at + std::min<long>(12, results.end() - at));
    // The decoder's own KQDecodeDiary section sits between the type and the "Change Diary" line.
    // The same entry, 100 by Ann with text "first", is expected after both the OK and the ERROR
    // return.
    EXPECT_EQ(section, (Strings{code, "Image Type: png", "", "   KQDecodeDiary results",
                                "Return Code: OK", "Diary List: 1 diary entries", "    100   Ann",
                                "       first", "Status List: 0 items",
                                "Change Diary: 1 diary entries", "    100   Ann", "       first"}))
        << code;
  }
}

}  // namespace
}  // namespace kq::test
