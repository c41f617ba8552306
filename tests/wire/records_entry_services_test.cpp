// Entry-point, XML entry, currency ratio set, service entry and object-name
// list records against xdrlib references (xdr/entry_services_golden.py):
// each decodes and encodes back, the entry-point request is built in C, and
// the entry-point reply's nested lists land where their members belong.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fake_wire_session.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectEachReencodes;
using kq::test::wire_golden::Free;
using kq::test::wire_golden::References;

// Every test in this file reads its expected hex from this table.
const References kReferences("entry_services_golden.py");

// Each reference is decoded and encoded back, and must come out as the same bytes.
TEST(EntryServiceRecords, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  ExpectEachReencodes(golden);
}

// The name list and the name are strings from version 15 and fixed 255-byte
// names before; the numbers travel as ints.
TEST(EntryServiceRecords, EntryPointRequestsBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  // Includes -1, so the reference also shows how a negative int is sent.
  int32_t numbers[2] = {-1, 2};

  KQNameType names[1]{};
  std::strcpy(names[0], "EP1");
  GetMultipleEntryPointsArgs args{};
  args.wanted = KQ_ENTRY_POINT_WANT_OWNER_OBJECTS | KQ_ENTRY_POINT_WANT_REFERENCES;
  args.time = 1700000000;
  args.names = {1, names};
  args.numbers = {2, numbers};
  std::strcpy(args.name, "App");
  args.firstNumber = 5;
  args.secondNumber = 6;
  EXPECT_EQ(EncodeHex(xdr_GetMultipleEntryPointsArgs, &args),
            kReferences.get("GetMultipleEntryPointsArgs:wanted"));

  // The older layout takes fixed-size names. The other members copy the newer request, so the two
  // references differ by layout alone.
  KQNameTypeV8 fixedNames[1]{};
  std::strcpy(fixedNames[0], "EP1");
  GetMultipleEntryPointsArgsV12 older{};
  older.wanted = args.wanted;
  older.time = args.time;
  older.names = {1, fixedNames};
  older.numbers = {2, numbers};
  std::strcpy(older.name, "App");
  older.firstNumber = 5;
  older.secondNumber = 6;
  EXPECT_EQ(EncodeHex(xdr_GetMultipleEntryPointsArgsV12, &older),
            kReferences.get("GetMultipleEntryPointsArgsV12:wanted"));
}

TEST(EntryServiceRecords, EntryPointReplyHoldsItsNestedLists) {
  FakeWireSession session(65, 65);
  GetMultipleEntryPointsResult reply{};
  ASSERT_TRUE(kReferences.decode(xdr_GetMultipleEntryPointsResult, &reply,
                                 "GetMultipleEntryPointsResult:two"));
  // The lists are read as decoded, each with its own count, so an empty list such as the owner-app
  // labels can sit next to a full one.
  ASSERT_EQ(reply.names.numItems, 2u);
  EXPECT_STREQ(reply.names.items[1], "EP2");
  ASSERT_EQ(reply.ownerApps.numItems, 1u);
  EXPECT_STREQ(reply.ownerApps.items[0], "App");
  EXPECT_EQ(reply.ownerAppLabels.numItems, 0u);
  ASSERT_EQ(reply.permissions.numItems, 1u);
  ASSERT_EQ(reply.permissions.items[0].numItems, 1u);
  EXPECT_EQ(reply.permissions.items[0].items[0].groupId, 3u);
  ASSERT_EQ(reply.ownerObjects.numItems, 1u);
  ASSERT_EQ(reply.ownerObjects.items[0].numItems, 2u);
  EXPECT_EQ(reply.ownerObjects.items[0].items[1].type, 2u);
  EXPECT_STREQ(reply.ownerObjects.items[0].items[1].ownerName, "HPD:Help Desk");
  ASSERT_EQ(reply.references.numItems, 1u);
  ASSERT_EQ(reply.references.items[0].numItems, 1u);
  const KQReferenceStruct &site = reply.references.items[0].items[0];
  EXPECT_STREQ(site.label, "Site");
  EXPECT_EQ(site.type, 32794u);
  // Arm 1 of the reference union holds the external value, which is a char value here.
  ASSERT_EQ(site.reference.dataType, 1u);
  EXPECT_STREQ(site.reference.u.external.value.u.charVal, "http://example.com");
  ASSERT_EQ(reply.changeTimes.numItems, 2u);
  // The change times list holds one entry per name, and the second name's time is 20.
  EXPECT_EQ(reply.changeTimes.items[1], 20);
  ASSERT_EQ(reply.properties.numItems, 1u);
  EXPECT_EQ(reply.properties.items[0].items[0].fieldId, 60000u);
  EXPECT_EQ(reply.status.numItems, 1u);
  // Releases every nested list the decode allocated.
  Free(xdr_GetMultipleEntryPointsResult, &reply);
}

}  // namespace
