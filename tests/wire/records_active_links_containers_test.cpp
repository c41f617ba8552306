// Active-link and container requests and replies against xdrlib references
// (xdr/active_links_containers_golden.py), the places of a get-several
// reply's lists, two change requests built in memory, and the reference data
// union, which a hostile reply may give any tag.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectEachReencodes;
using kq::test::wire_golden::ExpectTagTable;
using kq::test::wire_golden::Free;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;
using kq::test::wire_golden::TagTable;

const References kReferences("active_links_containers_golden.py");

TEST(ActiveLinkContainerRecords, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  ASSERT_EQ(kReferences.all().size(), 14u);
  ExpectEachReencodes(kReferences.all());
}

template <typename List>
std::vector<uint32_t> Items(const List &list) {
  return std::vector<uint32_t>(list.items, list.items + list.numItems);
}

// A decode and encode back cannot tell two lists of one type apart; here each
// list of a get-several reply must land in its own member: the assigned
// group lists (newest layout only) before the group lists, control before
// focus fields, owners before last changers, and the error handlers after
// the status list. The missing second name keeps its place in every list.
TEST(ActiveLinkContainerRecords, GetSeveralReplyListsLandInTheirMembers) {
  FakeWireSession session(65, 65);
  auto expectCommon = [](const auto &reply) {
    EXPECT_EQ(reply.exists.numItems, 2u);
    ASSERT_EQ(reply.names.numItems, 2u);
    EXPECT_STREQ(reply.names.items[1], "AL:Gone");
    EXPECT_EQ(Items(reply.orders), (std::vector<uint32_t>{5, 0}));
    ASSERT_EQ(reply.groups.numItems, 2u);
    EXPECT_EQ(Items(reply.groups.items[0]), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(Items(reply.executeMasks), (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(Items(reply.controlFields), (std::vector<uint32_t>{536870920, 0}));
    EXPECT_EQ(Items(reply.focusFields), (std::vector<uint32_t>{536870921, 0}));
    ASSERT_EQ(reply.owners.numItems, 2u);
    ASSERT_EQ(reply.lastChangers.numItems, 2u);
    EXPECT_STREQ(reply.owners.items[0], "Demo");
    EXPECT_STREQ(reply.lastChangers.items[0], "Admin");
    EXPECT_EQ(reply.status.numItems, 1u);
    EXPECT_EQ(Items(reply.errorOptions), (std::vector<uint32_t>{1, 0}));
    ASSERT_EQ(reply.errorHandlers.numItems, 2u);
    EXPECT_STREQ(reply.errorHandlers.items[0], "AL:Error");
  };

  GetMultipleActiveLinksResult newest{};
  ASSERT_TRUE(kReferences.decode(xdr_GetMultipleActiveLinksResult, &newest,
                                 "GetMultipleActiveLinksResult"));
  expectCommon(newest);
  ASSERT_EQ(newest.assignedGroups.numItems, 2u);
  EXPECT_EQ(Items(newest.assignedGroups.items[0]), (std::vector<uint32_t>{3}));
  EXPECT_EQ(newest.assignedGroups.items[1].numItems, 0u);
  Free(xdr_GetMultipleActiveLinksResult, &newest);

  GetMultipleActiveLinksResultV14 v14{};
  ASSERT_TRUE(kReferences.decode(xdr_GetMultipleActiveLinksResultV14, &v14,
                                 "GetMultipleActiveLinksResultV14"));
  expectCommon(v14);
  Free(xdr_GetMultipleActiveLinksResultV14, &v14);
}

// Members the caller did not give travel empty; the two trailing texts are
// left null and travel as empty strings.
TEST(ActiveLinkContainerRecords, ChangeRequestsBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  static char activeLink[] = "AL:One", container[] = "Tools", label[] = "New label", empty[] = "";

  SetActiveLinkArgs link{};
  link.name = activeLink;
  link.givenParts = KQ_ACTIVE_LINK_SET_FOCUS_FIELD;
  link.newName = empty;
  link.focusField = 536870921;
  link.enable = 1;
  link.helpText = link.owner = link.changeDiary = link.errorHandler = empty;
  EXPECT_EQ(KQ_ACTIVE_LINK_SET_FOCUS_FIELD, 0x40u);
  EXPECT_EQ(EncodeHex(xdr_SetActiveLinkArgs, &link), kReferences.get("SetActiveLinkArgs"));

  SetContainerArgs box{};
  box.name = container;
  box.givenParts = KQ_CONTAINER_SET_LABEL;
  box.newName = empty;
  box.label = label;
  box.description = box.helpText = box.owner = box.changeDiary = empty;
  box.flag = 1;
  EXPECT_EQ(KQ_CONTAINER_SET_LABEL, 0x40u);
  EXPECT_EQ(EncodeHex(xdr_SetContainerArgs, &box), kReferences.get("SetContainerArgs"));
}

TEST(ActiveLinkContainerRecords, ReferenceDataHasOnlyNameAndExternalArms) {
  FakeWireSession session(65, 65);
  for (const char *layout : {"KQReferenceDataStruct", "KQReferenceDataStructV7"}) {
    ExpectTagTable(TagTable{layout, {0, 1}, nullptr}, 4);
  }
}

// A reply whose second reference claims data type 2 fails as a whole (and
// releases what it had read: ASan watches).
TEST(ActiveLinkContainerRecords, ReplyWithUnknownReferenceTypeFails) {
  FakeWireSession session(65, 65);
  std::string hex = kReferences.get("GetContainerResult");
  // The external reference's tag follows its label "Site", description
  // "Home" and reference type 32794 (0x801a).
  const std::string marker = std::string("00000004486f6d65") + "0000801a" + "00000001";
  const size_t at = hex.find(marker);
  ASSERT_NE(at, std::string::npos);
  hex.replace(at + marker.size() - 8, 8, "00000002");
  EXPECT_EQ(Reencode("GetContainerResult", hex), "decode failed");
}

}  // namespace
