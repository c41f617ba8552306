// View, server-administration, support-file and user and group records:
// xdrlib references (xdr/records_shared_admin_golden.py) decoded and encoded
// back, some built in C, raw byte stretches across character sets, and the
// bounds that differ between layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "fake_wire_session.h"
#include "platform/charset.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectEachReencodes;
using kq::test::wire_golden::Free;
using kq::test::wire_golden::References;

const References kReferences("records_shared_admin_golden.py");

TEST(SharedAdminRecords, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  ExpectEachReencodes(golden);
}

TEST(SharedAdminRecords, RequestsBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  static char form[] = "Form", help[] = "Help", empty[] = "", caller[] = "caller";

  // Only the help text given: every other member travels empty.
  SetVUIArgs vui{};
  vui.formName = form;
  vui.id = 536870912;
  vui.givenMask = KQ_VUI_SET_HELP_TEXT;
  vui.helpText = help;
  EXPECT_EQ(EncodeHex(xdr_SetVUIArgs, &vui), kReferences.get("SetVUIArgs:help_only"));

  // No form given: the empty string; the extra word follows the properties.
  GetListWorkflowArgs list{};
  list.formName = empty;
  list.changedSince = 5;
  EXPECT_EQ(EncodeHex(xdr_GetListWorkflowArgs, &list),
            kReferences.get("GetListWorkflowArgs:no_form"));

  // The import text keeps its NUL and high bytes; the spare text is null.
  static char data[] = "\x00\xff\x01text";
  KQStructItemStruct item{};
  item.type = 2;
  std::strcpy(item.name, "Form");
  ImportArgs import{};
  import.items = {1, &item};
  import.dataLength = 7;
  import.data = data;
  import.importOption = 4;
  import.callerText = caller;
  EXPECT_EQ(EncodeHex(xdr_ImportArgs, &import), kReferences.get("ImportArgs:raw"));

  // Ending a named user's sessions sends session id 0; older servers take
  // the user in a 31-byte array.
  EndSessionArgs end{};
  std::strcpy(end.user, "Demo");
  EXPECT_EQ(EncodeHex(xdr_EndSessionArgs, &end), kReferences.get("EndSessionArgs:named"));
  EndSessionArgsV7 endV7{};
  std::strcpy(endV7.user, "Demo");
  endV7.sessionId = -12345;
  EXPECT_EQ(EncodeHex(xdr_EndSessionArgsV7, &endV7), kReferences.get("EndSessionArgsV7:oldest"));

  // The registration records begin with the host name, no control record.
  static char host[] = "client-host", x[] = "x", group[] = "Group", t8[] = "text8",
              t11[] = "text11";
  CreateGroupArgs create{host, x, group, 1000, 2, 3, t8, 9, 10, t11, 12, 13};
  EXPECT_EQ(EncodeHex(xdr_CreateGroupArgs, &create), kReferences.get("CreateGroupArgs:all"));
}

TEST(SharedAdminRecords, DecodedRepliesHoldTheirMembers) {
  FakeWireSession session(65, 65);

  // Parallel lists carry their own counts: unrequested outputs come back empty.
  GetMultipleVUIsResultV15 many{};
  ASSERT_TRUE(
      kReferences.decode(xdr_GetMultipleVUIsResultV15, &many, "GetMultipleVUIsResultV15:partial"));
  EXPECT_EQ(many.exists.numItems, 2u);
  EXPECT_EQ(many.names.numItems, 2u);
  EXPECT_STREQ(many.names.items[0], "Default");
  ASSERT_EQ(many.locales.numItems, 1u);
  EXPECT_STREQ(many.locales.items[0], "en_US");
  EXPECT_EQ(many.vuiTypes.numItems, 0u);
  EXPECT_EQ(many.helpTexts.numItems, 0u);
  EXPECT_EQ(many.changed.numItems, 2u);
  EXPECT_EQ(many.owners.numItems, 0u);
  ASSERT_EQ(many.lastChanged.numItems, 1u);
  EXPECT_EQ(many.status.numItems, 1u);
  Free(xdr_GetMultipleVUIsResultV15, &many);

  GetVUIResult one{};
  ASSERT_TRUE(kReferences.decode(xdr_GetVUIResult, &one, "GetVUIResult:full"));
  EXPECT_STREQ(one.locale, "fr_FR");
  EXPECT_EQ(std::string(one.helpText, one.helpTextLength), "Help text");
  ASSERT_EQ(one.objectProperties.numItems, 1u);
  EXPECT_EQ(one.objectProperties.items[0].fieldId, 60000u);
  Free(xdr_GetVUIResult, &one);

  // The match count stands between the items and the statuses.
  ExpandCharMenuResult menu{};
  ASSERT_TRUE(kReferences.decode(xdr_ExpandCharMenuResult, &menu, "ExpandCharMenuResult:one_item"));
  ASSERT_EQ(menu.items.numItems, 1u);
  EXPECT_STREQ(menu.items.items[0].item.u.value, "Value");
  EXPECT_EQ(menu.matchCount, 17u);
  EXPECT_EQ(menu.status.numItems, 1u);
  Free(xdr_ExpandCharMenuResult, &menu);

  UintTripleResult triple{};
  ASSERT_TRUE(kReferences.decode(xdr_UintTripleResult, &triple, "UintTripleResult:flags"));
  EXPECT_EQ(triple.first, 0x101u);
  EXPECT_EQ(triple.third, 0x301u);
  Free(xdr_UintTripleResult, &triple);
}

// File chunks and import texts are bytes: they keep every byte and their
// length when the client's and the server's character sets differ, and the
// texts around them are converted as usual.
TEST(SharedAdminRecords, RawBytesSurviveDifferentCharacterSets) {
  FakeWireSession session(kq::platform::CharSetCode("ISO-8859-1"),
                          kq::platform::CharSetCode("UTF-8"));

  GetSupportFileResult file{};
  ASSERT_TRUE(kReferences.decode(xdr_GetSupportFileResult, &file, "GetSupportFileResult:raw"));
  EXPECT_EQ(file.timestamp, 1234);
  ASSERT_EQ(file.dataLength, 7u);
  EXPECT_EQ(std::memcmp(file.data,
                        "\x00\x01\xff\xfe"
                        "end",
                        7),
            0);
  ASSERT_EQ(file.status.numItems, 1u);
  EXPECT_STREQ(file.status.items[0].messageText, "note");
  Free(xdr_GetSupportFileResult, &file);

  static char form[] = "Form", data[] = "\x00";
  SupportFileArgsV7 upload{};
  upload.fileType = 1;
  upload.formName = form;
  upload.objectId = 3;
  upload.fileId = 9;
  upload.dataLength = 1;
  upload.data = data;
  EXPECT_EQ(EncodeHex(xdr_SupportFileArgsV7, &upload), kReferences.get("SupportFileArgsV7:oldest"));

  ImportArgs import{};
  ASSERT_TRUE(kReferences.decode(xdr_ImportArgs, &import, "ImportArgs:raw"));
  ASSERT_EQ(import.dataLength, 7u);
  EXPECT_EQ(std::memcmp(import.data, "\x00\xff\x01text", 7), 0);
  EXPECT_STREQ(import.callerText, "caller");
  Free(xdr_ImportArgs, &import);
}

// Bounds that change between layouts: the text at the bound encodes, one
// character more fails.
TEST(SharedAdminRecords, BoundsOfEachLayout) {
  FakeWireSession session(65, 65);
  auto text = [](size_t n) { return std::string(n, 'a'); };
  auto encodes = [](auto filter, auto record) {
    std::vector<uint8_t> bytes;
    return kq::test::Encode(reinterpret_cast<xdrproc_t>(filter), &record, bytes);
  };
  struct Case {
    const char *what;
    size_t bound;
    std::function<bool(char *)> encode;
  };
  const Case cases[] = {
      {"view locale in a change", 16,
       [&](char *t) {
         SetVUIArgs r{};
         r.locale = t;
         return encodes(xdr_SetVUIArgs, r);
       }},
      {"view locale in a create", 16,
       [&](char *t) {
         CreateVUIArgs r{};
         r.locale = t;
         return encodes(xdr_CreateVUIArgs, r);
       }},
      {"owner of a version-11 view change", 31,
       [&](char *t) {
         SetVUIArgsV11 r{};
         r.owner = t;
         return encodes(xdr_SetVUIArgsV11, r);
       }},
      {"form of an oldest view create", 31,
       [&](char *t) {
         CreateVUIArgsV7 r{};
         r.formName = t;
         return encodes(xdr_CreateVUIArgsV7, r);
       }},
      {"group-list password, versions 8-9", 31,
       [&](char *t) {
         GetListGroupArgsV8 r{};
         r.password = t;
         return encodes(xdr_GetListGroupArgsV8, r);
       }},
      {"group-list password", 121,
       [&](char *t) {
         GetListGroupArgs r{};
         r.password = t;
         return encodes(xdr_GetListGroupArgs, r);
       }},
      {"registration host name", 65,
       [&](char *t) {
         UserOrGroupNameArgs r{};
         r.hostName = t;
         return encodes(xdr_UserOrGroupNameArgs, r);
       }},
      {"name to remove, versions 7-11", 31,
       [&](char *t) {
         UserOrGroupNameArgsV7 r{};
         r.name = t;
         return encodes(xdr_UserOrGroupNameArgsV7, r);
       }},
      {"new user name", 255,
       [&](char *t) {
         CreateUserArgs r{};
         r.name = t;
         return encodes(xdr_CreateUserArgs, r);
       }},
      {"support-file form, version 7", 31,
       [&](char *t) {
         GetSupportFileArgsV7 r{};
         r.formName = t;
         return encodes(xdr_GetSupportFileArgsV7, r);
       }},
      {"export display tag", 255,
       [&](char *t) {
         ExportArgs r{};
         r.displayTag = t;
         return encodes(xdr_ExportArgs, r);
       }},
      {"workflow list form", 255,
       [&](char *t) {
         GetListWorkflowArgs r{};
         r.formName = t;
         return encodes(xdr_GetListWorkflowArgs, r);
       }},
      {"object list form, version 7", 31,
       [&](char *t) {
         GetListObjectArgsV7 r{};
         r.formName = t;
         return encodes(xdr_GetListObjectArgsV7, r);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::string at = text(c.bound), over = text(c.bound + 1);
    EXPECT_TRUE(c.encode(at.data()));
    EXPECT_FALSE(c.encode(over.data()));
  }
}

}  // namespace
