// Filter, escalation and overlay procedure records against xdrlib references
// (xdr/workflow_records_golden.py): every reference decodes and encodes back
// under its layout, the requests the calls build with empty members match
// byte for byte, the escalation time accepts only its three kinds, and the
// name bounds differ by layout.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fake_wire_session.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectEachReencodes;
using kq::test::wire_golden::ExpectTagTable;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;
using kq::test::wire_golden::TagTable;

const References kReferences("workflow_records_golden.py");

TEST(WorkflowRecords, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  ExpectEachReencodes(golden, '.');
}

// A version 13 or later get reply carries the error handler after the
// status list: read with the version 12 layout it leaves those bytes unread.
TEST(WorkflowRecords, ErrorHandlerFollowsTheStatusList) {
  FakeWireSession session(65, 65);
  const std::string newest = kReferences.all().at("GetFilterResult.full");
  const std::string v12 = kReferences.all().at("GetFilterResultV12.full");
  ASSERT_EQ(newest.size(), v12.size() + 2 * (4 + 255 + 1));
  EXPECT_EQ(newest.substr(0, v12.size()), v12);
  EXPECT_EQ(Reencode("GetFilterResultV12", newest),
            "decode read " + std::to_string(v12.size() / 2) + " of " +
                std::to_string(newest.size() / 2) + " bytes");
}

TEST(WorkflowRecords, RequestsWithEmptyMembersMatchReferences) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();

  // Only the enable flag changes: every other member is left null or zero.
  char check[] = "Check";
  SetFilterArgs setFilter{};
  setFilter.name = check;
  setFilter.givenParts = KQ_FILTER_SET_ENABLE;
  setFilter.enable = 1;
  EXPECT_EQ(KQ_FILTER_SET_ENABLE, 0x10u);
  EXPECT_EQ(EncodeHex(xdr_SetFilterArgs, &setFilter), golden.at("SetFilterArgs.enable_only"));

  // The escalation time still travels, as an interval of 300.
  char hourly[] = "Hourly";
  SetEscalationArgs setEscalation{};
  setEscalation.name = hourly;
  setEscalation.givenParts = KQ_ESCALATION_SET_ENABLE;
  setEscalation.time.escalationTmType = KQ_ESCALATION_TIME_INTERVAL;
  setEscalation.time.u.interval = 300;
  setEscalation.enable = 1;
  EXPECT_EQ(KQ_ESCALATION_SET_ENABLE, 0x8u);
  EXPECT_EQ(EncodeHex(xdr_SetEscalationArgs, &setEscalation),
            golden.at("SetEscalationArgs.enable_only"));

  // One object given: the other goes with null names, type 0 and id 0.
  CreateOverlayFromObjectArgs fromObject{};
  fromObject.first.name = check;
  fromObject.first.objectType = 5;
  EXPECT_EQ(EncodeHex(xdr_CreateOverlayFromObjectArgs, &fromObject),
            golden.at("CreateOverlayFromObjectArgs.one_object"));
}

TEST(WorkflowRecords, EscalationTimeKinds) {
  FakeWireSession session(65, 65);
  KQEscalationTmStruct never{};
  EXPECT_EQ(EncodeHex(xdr_KQEscalationTmStruct, &never), "00000000");
  ExpectTagTable(TagTable{"KQEscalationTmStruct", {0, 1, 2}, nullptr}, 8);
  // A list holding a time of an unknown kind fails as a whole.
  KQEscalationTmStruct times[2] = {};
  times[1].escalationTmType = 3;
  KQEscalationTmList list{2, times};
  EXPECT_EQ(EncodeHex(xdr_KQEscalationTmList, &list), "encode failed");
}

TEST(WorkflowRecords, NameBoundsByLayout) {
  FakeWireSession session(65, 65);
  struct Bound {
    const char *what;
    size_t fits;
    std::function<bool(char *)> encodes;
  };
  const Bound bounds[] = {
      {"filter name", 255,
       [](char *t) {
         SetFilterArgs a{};
         a.name = t;
         return EncodeHex(xdr_SetFilterArgs, &a) != "encode failed";
       }},
      {"version-8 filter name", 255,
       [](char *t) {
         SetFilterArgsV8 a{};
         a.name = t;
         return EncodeHex(xdr_SetFilterArgsV8, &a) != "encode failed";
       }},
      {"version-7 filter new name", 31,
       [](char *t) {
         SetFilterArgsV7 a{};
         a.newName = t;
         return EncodeHex(xdr_SetFilterArgsV7, &a) != "encode failed";
       }},
      {"version-12 owner", 255,
       [](char *t) {
         CreateFilterArgsV12 a{};
         a.owner = t;
         return EncodeHex(xdr_CreateFilterArgsV12, &a) != "encode failed";
       }},
      {"version-11 owner", 31,
       [](char *t) {
         CreateFilterArgsV11 a{};
         a.owner = t;
         return EncodeHex(xdr_CreateFilterArgsV11, &a) != "encode failed";
       }},
      {"error-handler name", 255,
       [](char *t) {
         CreateFilterArgs a{};
         a.errorFilter = t;
         return EncodeHex(xdr_CreateFilterArgs, &a) != "encode failed";
       }},
      {"version-8 escalation owner", 31,
       [](char *t) {
         SetEscalationArgsV8 a{};
         a.owner = t;
         return EncodeHex(xdr_SetEscalationArgsV8, &a) != "encode failed";
       }},
      {"version-7 escalation name", 31,
       [](char *t) {
         CreateEscalationArgsV7 a{};
         a.name = t;
         return EncodeHex(xdr_CreateEscalationArgsV7, &a) != "encode failed";
       }},
      {"overlay object name", 255,
       [](char *t) {
         CreateOverlayArgs a{};
         a.object.secondName = t;
         return EncodeHex(xdr_CreateOverlayArgs, &a) != "encode failed";
       }},
  };
  for (const Bound &bound : bounds) {
    SCOPED_TRACE(bound.what);
    std::string fits(bound.fits, 'a');
    std::string over(bound.fits + 1, 'a');
    EXPECT_TRUE(bound.encodes(fits.data()));
    EXPECT_FALSE(bound.encodes(over.data()));
  }
}

}  // namespace
