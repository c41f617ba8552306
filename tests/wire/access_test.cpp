// Permission and sort lists and the group, role and user information of
// every protocol layout, against xdrlib references (xdr/access_golden.py),
// and what a hostile reply can do to them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>

#include "fake_wire_session.h"
#include "support/python_runner.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::DecodeHex;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectBuiltMatchReferences;
using kq::test::wire_golden::Free;
using kq::test::wire_golden::References;

const References kReferences("access_golden.py");

// The names of the reference groups, in the three memory forms.
KQNameType kStringNames[2] = {"Admin", "Sub Admin"};
KQNameTypeV8 kOpaqueNames[2] = {"Admin", "Sub Admin"};
KQAccessNameType kAccessNames[2] = {"Admin", "Sub Admin"};

TEST(Access, ValuesBuiltInCMatchIndependentEncodings) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  static char email[] = "demo@example.com";

  KQPermissionStruct permissions[] = {{1, 1}, {2, 2}, {536870913, 0}};
  KQPermissionStruct sortItems[] = {{1, 1}, {7, 2}};
  KQPermissionStruct single[] = {{3, 1}};
  KQPermissionList lists[] = {{1, single}, {0, nullptr}};

  std::map<std::string, std::function<std::string()>> cases;
  cases["permission_list"] = [&] {
    KQPermissionList l{3, permissions};
    return EncodeHex(xdr_KQPermissionList, &l);
  };
  // A sort list travels through the permission list's filter.
  cases["sort_list"] = [&] {
    KQSortList l{2, sortItems};
    return EncodeHex(xdr_KQPermissionList, &l);
  };
  cases["empty_list"] = [] {
    KQPermissionList l{};
    return EncodeHex(xdr_KQPermissionList, &l);
  };
  cases["permission_list_list"] = [&] {
    KQPermissionListList l{2, lists};
    return EncodeHex(xdr_KQPermissionListList, &l);
  };

  cases["group_V20"] = [] {
    KQGroupInfoStruct g{3, 2, {2, kStringNames}, 4, 5, 6};
    KQGroupInfoList l{1, &g};
    return EncodeHex(xdr_KQGroupInfoList, &l);
  };
  cases["group_V15"] = [] {
    KQGroupInfoStructV15 g{3, 2, {2, kStringNames}, 4, 5, 6};  // the sixth member stays home
    KQGroupInfoListV15 l{1, &g};
    return EncodeHex(xdr_KQGroupInfoListV15, &l);
  };
  cases["group_V12"] = [] {
    KQGroupInfoStructV12 g{3, 2, {2, kOpaqueNames}, 4};
    KQGroupInfoListV12 l{1, &g};
    return EncodeHex(xdr_KQGroupInfoListV12, &l);
  };
  cases["group_V10"] = [] {
    KQGroupInfoStructV10 g{3, 2, {2, kAccessNames}, 4};
    KQGroupInfoListV10 l{1, &g};
    return EncodeHex(xdr_KQGroupInfoListV10, &l);
  };
  cases["group_V7"] = [] {
    KQGroupInfoStructV7 g{3, 2, {2, kAccessNames}, 4};  // no fourth member on the wire
    KQGroupInfoListV7 l{1, &g};
    return EncodeHex(xdr_KQGroupInfoListV7, &l);
  };
  cases["role_V15"] = [] {
    KQRoleInfoStruct r{10, "Approver", 1};
    KQRoleInfoList l{1, &r};
    return EncodeHex(xdr_KQRoleInfoList, &l);
  };
  cases["role_V10"] = [] {
    KQRoleInfoStructV10 r{10, "Approver", 1};
    KQRoleInfoListV10 l{1, &r};
    return EncodeHex(xdr_KQRoleInfoListV10, &l);
  };
  cases["user_V12"] = [&] {
    KQUserInfoStruct u{"Demo", 1700000000, 1700000600, 2, email};
    KQUserInfoList l{1, &u};
    return EncodeHex(xdr_KQUserInfoList, &l);
  };
  KQUserInfoStructV10 oldUser{"Demo", 1700000000, 1700000600, 2, email};
  cases["user_V10"] = [&] {
    KQUserInfoListV10 l{1, &oldUser};
    return EncodeHex(xdr_KQUserInfoListV10, &l);
  };
  cases["user_V8"] = [&] {
    KQUserInfoListV8 l{1, &oldUser};
    return EncodeHex(xdr_KQUserInfoListV8, &l);
  };
  cases["user_V7"] = [&] {
    KQUserInfoListV7 l{1, &oldUser};
    return EncodeHex(xdr_KQUserInfoListV7, &l);
  };

  ASSERT_NO_FATAL_FAILURE(ExpectBuiltMatchReferences(cases, golden));
  EXPECT_EQ(cases.size(), golden.size());
}

// What each group layout reads back: the members it carries, in order, and
// nothing of a neighbour's layout.
TEST(Access, GroupLayoutsReadTheirOwnMembers) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();

  KQGroupInfoList newest{};
  ASSERT_TRUE(DecodeHex(xdr_KQGroupInfoList, &newest, golden.at("group_V20")));
  ASSERT_EQ(newest.numItems, 1u);
  const KQGroupInfoStruct &g = newest.items[0];
  EXPECT_EQ(g.groupId, 3u);
  EXPECT_EQ(g.groupType, 2u);
  ASSERT_EQ(g.groupName.numItems, 2u);
  EXPECT_STREQ(g.groupName.items[1], "Sub Admin");
  EXPECT_EQ(g.word4, 4u);
  EXPECT_EQ(g.id5, 5u);
  EXPECT_EQ(g.word6, 6u);
  Free(xdr_KQGroupInfoList, &newest);

  KQGroupInfoListV7 oldest{};
  ASSERT_TRUE(DecodeHex(xdr_KQGroupInfoListV7, &oldest, golden.at("group_V7")));
  ASSERT_EQ(oldest.numItems, 1u);
  ASSERT_EQ(oldest.items[0].groupName.numItems, 2u);
  EXPECT_STREQ(oldest.items[0].groupName.items[0], "Admin");
  EXPECT_EQ(oldest.items[0].word4, 0u);
  Free(xdr_KQGroupInfoListV7, &oldest);

  // A reply of one layout read with the neighbouring layout does not fit:
  // either a member is missing or bytes are left over.
  KQGroupInfoList v20{};
  EXPECT_FALSE(DecodeHex(xdr_KQGroupInfoList, &v20, golden.at("group_V15")));
  Free(xdr_KQGroupInfoList, &v20);
  KQGroupInfoListV15 v15{};
  EXPECT_FALSE(DecodeHex(xdr_KQGroupInfoListV15, &v15, golden.at("group_V20")));
  Free(xdr_KQGroupInfoListV15, &v15);
  KQGroupInfoListV10 v10{};
  EXPECT_FALSE(DecodeHex(xdr_KQGroupInfoListV10, &v10, golden.at("group_V7")));
  Free(xdr_KQGroupInfoListV10, &v10);
}

// Counts a hostile server may send: more groups or names than the bytes
// that follow could hold fail at once, before anything that size is
// allocated; a list cut short fails and frees what it decoded.
TEST(Access, CountsBeyondTheReplyFail) {
  FakeWireSession session(65, 65);
  const std::map<std::string, std::string> golden = kReferences.all();
  struct Case {
    const char *name;
    size_t countOffset;
    uint32_t count;
  };
  const Case cases[] = {
      {"group_V20", 0, 0x7FFFFFFFu},   // groups
      {"group_V20", 12, 0xFFFFFFFFu},  // names of the group
      {"group_V10", 12, 1000000u},
      {"permission_list", 0, 4u},  // one more than there are
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + " count " + std::to_string(c.count));
    std::string raw = kq::test::FromHex(golden.at(c.name));
    for (int i = 0; i < 4; ++i) raw[c.countOffset + i] = static_cast<char>(c.count >> (24 - 8 * i));
    const std::string hex = kq::test::ToHex(raw.data(), raw.size());
    if (std::string(c.name) == "permission_list") {
      KQPermissionList list{};
      EXPECT_FALSE(DecodeHex(xdr_KQPermissionList, &list, hex));
      Free(xdr_KQPermissionList, &list);
    } else if (std::string(c.name) == "group_V20") {
      KQGroupInfoList list{};
      EXPECT_FALSE(DecodeHex(xdr_KQGroupInfoList, &list, hex));
      Free(xdr_KQGroupInfoList, &list);
    } else {
      KQGroupInfoListV10 list{};
      EXPECT_FALSE(DecodeHex(xdr_KQGroupInfoListV10, &list, hex));
      Free(xdr_KQGroupInfoListV10, &list);
    }
  }
}

// The user name of the layouts up to version 11 is a 31-byte array: a name
// of 30 bytes is the longest that travels and comes back whole.
TEST(Access, OldUserNamesHoldThirtyBytes) {
  FakeWireSession session(65, 65);
  static char email[] = "";
  KQUserInfoStructV10 user{};
  std::memset(user.userName, 'u', 30);
  user.emailAddr = email;
  KQUserInfoListV10 list{1, &user};
  const std::string hex = EncodeHex(xdr_KQUserInfoListV10, &list);
  EXPECT_EQ(hex.size(), 2 * (4 + 32 + 4 + 4 + 4 + 4));

  KQUserInfoListV10 decoded{};
  ASSERT_TRUE(DecodeHex(xdr_KQUserInfoListV10, &decoded, hex));
  ASSERT_EQ(decoded.numItems, 1u);
  EXPECT_EQ(std::string(decoded.items[0].userName), std::string(30, 'u'));
  Free(xdr_KQUserInfoListV10, &decoded);
}

}  // namespace
