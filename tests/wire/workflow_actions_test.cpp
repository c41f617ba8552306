// Workflow actions: every action type of both action unions against xdrlib
// references (xdr/workflow_actions_golden.py), some of them built in C, the
// tag table of each layout, and the bounds that differ between layouts.
#include <gtest/gtest.h>

#include <string>

#include "fake_wire_session.h"
#include "wire/wire_filters.h"
#include "wire_golden.h"

namespace {

using kq::test::FakeWireSession;
using kq::test::wire_golden::EncodeHex;
using kq::test::wire_golden::ExpectTagTable;
using kq::test::wire_golden::Reencode;
using kq::test::wire_golden::References;
using kq::test::wire_golden::TagTable;

// The reference script runs at the first use of all() in this program.
const References kReferences("workflow_actions_golden.py");

// The layout of a reference case, from the prefix of its name.
std::string LayoutOfCase(const std::string &name) {
  // There is no prefix for the V10 or V13 layouts. A name with such a prefix maps to "unknown",
  // and Reencode then fails with "no layout".
  static const std::pair<const char *, const char *> prefixes[] = {
      {"filterV9_", "KQFilterActionStructV9"}, {"filterV8_", "KQFilterActionStructV8"},
      {"filterV7_", "KQFilterActionStructV7"}, {"filter_", "KQFilterActionStruct"},
      {"alV8_", "KQActiveLinkActionStructV8"}, {"alV7_", "KQActiveLinkActionStructV7"},
      {"al_", "KQActiveLinkActionStruct"},
  };
  for (const auto &[prefix, layout] : prefixes) {
    // rfind from position 0 matches only at the start, which makes this a prefix test.
    if (name.rfind(prefix, 0) == 0) {
      return layout;
    }
  }
  return "unknown";
}

// First every filter action 0 to 12 and every active-link action 0 to 18 must have exactly one
// reference. Then each reference, under the layout its prefix names, must decode and encode back
// to its own bytes.
TEST(WorkflowActions, EveryReferenceDecodesAndEncodesBack) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  ASSERT_FALSE(golden.empty());
  // One of each filter action (0 to 12) and active-link action (0 to 18).
  for (int type = 0; type <= 12; ++type) {
    EXPECT_EQ(golden.count("filter_" + std::to_string(type)), 1u) << type;
  }
  for (int type = 0; type <= 18; ++type) {
    EXPECT_EQ(golden.count("al_" + std::to_string(type)), 1u) << type;
  }
  for (const auto &[name, hex] : golden) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Reencode(LayoutOfCase(name), hex), hex);
  }
}

// Building blocks shared by the cases built in C.
struct Parts {
  // These are writable arrays because the action records hold non-const char pointers. Each size
  // counts the terminating zero.
  char demo[5] = "Demo", hello[6] = "hello", subj[5] = "subj", menu[5] = "menu", hi[3] = "hi",
       target[7] = "target", report[7] = "report";
  KQInternalId ids[2] = {1, 7};
  KQFieldAssignStruct setPair{};
  KQFieldAssignStruct inPair{};
  KQFieldValueStruct prop{};

  // setPair assigns the integer 5 to field 8, inPair assigns 2 to field 1, and prop gives field 20
  // the integer value 1. Each one fills the value arm of its union.
  Parts() {
    setPair.fieldId = 8;
    setPair.assignment.assignType = 1;
    setPair.assignment.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    setPair.assignment.u.value.u.intVal = 5;
    inPair.fieldId = 1;
    inPair.assignment.assignType = 1;
    inPair.assignment.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    inPair.assignment.u.value.u.intVal = 2;
    prop.fieldId = 20;
    prop.value.dataType = KQ_DATA_TYPE_INTEGER;
    prop.value.u.intVal = 1;
  }
};

TEST(WorkflowActions, ActionsBuiltInMemoryMatchReferences) {
  FakeWireSession session(65, 65);
  const auto &golden = kReferences.all();
  Parts parts;

  // A notification without mail settings ends with a presence flag of 0.
  KQFilterActionStruct notify{};
  notify.action = 1;
  KQFilterActionNotify &n = notify.u.notify;
  n.user = parts.demo;
  n.notifyText = parts.hello;
  n.notifyPriority = 1;
  n.notifyMechanism = 2;
  n.subjectText = parts.subj;
  n.fieldIdListType = 2;
  // A counted list of two field ids, 1 and 7, taken from parts.ids.
  n.fieldIdList = {2, parts.ids};
  n.notifyBehavior = 3;
  n.notifyPermission = 4;
  EXPECT_EQ(EncodeHex(xdr_KQFilterActionStruct, &notify), golden.at("filter_1"));

  KQFilterActionStruct setFields{};
  setFields.action = 4;
  setFields.u.setFields.fieldList = {1, &parts.setPair};
  // The sample server and schema names are fixed character arrays in the record, so they are
  // copied in instead of pointed to.
  std::strcpy(setFields.u.setFields.sampleServer, "sample");
  std::strcpy(setFields.u.setFields.sampleSchema, "SampleForm");
  EXPECT_EQ(EncodeHex(xdr_KQFilterActionStruct, &setFields), golden.at("filter_4"));

  KQFilterActionStructV9 setFieldsV9{};
  setFieldsV9.action = 4;
  // The V9 set-fields arm is only the field list, with no sample server or schema.
  setFieldsV9.u.setFields = {1, &parts.setPair};
  EXPECT_EQ(EncodeHex(xdr_KQFilterActionStructV9, &setFieldsV9), golden.at("filterV9_4"));

  KQActiveLinkActionStruct characteristics{};
  characteristics.action = 5;
  KQFieldCharacteristicsStruct &c = characteristics.u.characteristics;
  c.option = 9;
  c.fieldId = 536870920;
  c.charMenu = parts.menu;
  c.props = {1, &parts.prop};
  c.focus = 1;
  c.accessOption = 2;
  EXPECT_EQ(EncodeHex(xdr_KQActiveLinkActionStruct, &characteristics), golden.at("al_5"));

  KQActiveLinkActionStruct dialog{};
  dialog.action = 10;
  KQOpenDialogStruct &d = dialog.u.openDialog;
  std::strcpy(d.serverName, "srv");
  std::strcpy(d.schemaName, "Form");
  std::strcpy(d.vuiLabel, "View");
  d.closeBox = 1;
  d.inputValueFieldPairs = {1, &parts.inPair};
  d.windowMode = 3;
  d.targetLocation = parts.target;
  d.noMatchContinue = 1;
  d.msg = {5, 4000, parts.hi, 1};
  d.pollingInterval = 60;
  d.reportString = parts.report;
  EXPECT_EQ(EncodeHex(xdr_KQActiveLinkActionStruct, &dialog), golden.at("al_10"));

  // Close window: a flag from version 8 on, nothing in version 7.
  KQActiveLinkActionStruct close{};
  // The newest layout encodes the closeAll flag; V7 has no field for it, so only the tag is set
  // there.
  close.action = 12;
  close.u.closeWindow.closeAll = 1;
  EXPECT_EQ(EncodeHex(xdr_KQActiveLinkActionStruct, &close), golden.at("al_12"));
  KQActiveLinkActionStructV7 closeV7{};
  closeV7.action = 12;
  EXPECT_EQ(EncodeHex(xdr_KQActiveLinkActionStructV7, &closeV7), golden.at("alV7_12"));
}

// The tags 0 to last minus those listed in without; for example, Range(3, {1}) gives {0, 2, 3}.
std::set<uint32_t> Range(uint32_t last, std::set<uint32_t> without = {}) {
  std::set<uint32_t> tags;
  for (uint32_t tag = 0; tag <= last; ++tag) {
    if (without.count(tag) == 0) {
      tags.insert(tag);
    }
  }
  return tags;
}

// Filters: the newest layout accepts 0 to 12, V8 to V10 accept 0 to 11 and V7 accepts 0 to 8.
// Active links: the newest layout and V13 accept 0 to 18, the older ones 0 to 17. Each table tries
// tags 0 to 40 plus 99 and 0xFFFFFFFF.
TEST(WorkflowActions, EachLayoutAcceptsItsActionTypesOnly) {
  FakeWireSession session(65, 65);
  const TagTable tables[] = {
      {"KQFilterActionStruct", Range(12), nullptr},
      {"KQFilterActionStructV10", Range(11), nullptr},
      {"KQFilterActionStructV9", Range(11), nullptr},
      {"KQFilterActionStructV8", Range(11), nullptr},
      {"KQFilterActionStructV7", Range(8), nullptr},
      {"KQActiveLinkActionStruct", Range(18), nullptr},
      {"KQActiveLinkActionStructV13", Range(18), nullptr},
      {"KQActiveLinkActionStructV10", Range(17), nullptr},
      {"KQActiveLinkActionStructV8", Range(17), nullptr},
      {"KQActiveLinkActionStructV7", Range(17), nullptr},
  };
  for (const TagTable &table : tables) {
    ExpectTagTable(table, 40);
  }
}

TEST(WorkflowActions, TextBoundsByLayout) {
  FakeWireSession session(65, 65);
  std::string command(300, 'x');
  std::string shortCommand(256, 'x');

  // A run-process command of 300 characters: only the newest active-link
  // layout has no bound; filters never bound it.
  auto process = [&](auto action, auto filter, std::string &text) {
    // The action is taken by value, so every call starts from a zero-filled record, and 3 is the
    // tag of the process arm here.
    action.action = 3;
    action.u.process = text.data();
    return EncodeHex(filter, &action) != "encode failed";
  };
  // A 300-character command encodes only in the newest active-link layout. The 256-character
  // command still passes V13 and V7.
  EXPECT_TRUE(process(KQActiveLinkActionStruct{}, xdr_KQActiveLinkActionStruct, command));
  EXPECT_FALSE(process(KQActiveLinkActionStructV13{}, xdr_KQActiveLinkActionStructV13, command));
  EXPECT_FALSE(process(KQActiveLinkActionStructV10{}, xdr_KQActiveLinkActionStructV10, command));
  EXPECT_FALSE(process(KQActiveLinkActionStructV8{}, xdr_KQActiveLinkActionStructV8, command));
  EXPECT_FALSE(process(KQActiveLinkActionStructV7{}, xdr_KQActiveLinkActionStructV7, command));
  EXPECT_TRUE(
      process(KQActiveLinkActionStructV13{}, xdr_KQActiveLinkActionStructV13, shortCommand));
  EXPECT_TRUE(process(KQActiveLinkActionStructV7{}, xdr_KQActiveLinkActionStructV7, shortCommand));
  KQFilterActionStructV7 filterProcess{};
  // In the V7 filter layout the process arm is tag 5; it must encode even at 300 characters.
  filterProcess.action = 5;
  filterProcess.u.process = command.data();
  EXPECT_NE(EncodeHex(xdr_KQFilterActionStructV7, &filterProcess), "encode failed");

  // fits is the longest text that encodes, and one character more must fail. For example, a
  // 64-character wait title encodes and one of 65 fails.
  struct Bound {
    const char *what;
    size_t fits;
    std::function<bool(std::string &)> encodes;
  };
  const Bound bounds[] = {
      {"notification user", 256,
       [](std::string &t) {
         KQFilterActionNotify n{};
         n.user = t.data();
         return EncodeHex(xdr_KQFilterActionNotify, &n) != "encode failed";
       }},
      {"notification subject", 256,
       [](std::string &t) {
         KQFilterActionNotify n{};
         n.subjectText = t.data();
         return EncodeHex(xdr_KQFilterActionNotify, &n) != "encode failed";
       }},
      {"version-7 notification text", 256,
       [](std::string &t) {
         KQFilterActionNotifyV7 n{};
         n.notifyText = t.data();
         return EncodeHex(xdr_KQFilterActionNotifyV7, &n) != "encode failed";
       }},
      {"guide label", 128,
       [](std::string &t) {
         KQGotoGuideLabelStruct l{t.data()};
         return EncodeHex(xdr_KQGotoGuideLabelStruct, &l) != "encode failed";
       }},
      {"wait title", 64,
       [](std::string &t) {
         KQWaitStruct w{t.data()};
         return EncodeHex(xdr_KQWaitStruct, &w) != "encode failed";
       }},
      {"character menu name", 255,
       [](std::string &t) {
         KQFieldCharacteristicsStruct f{};
         f.charMenu = t.data();
         return EncodeHex(xdr_KQFieldCharacteristicsStruct, &f) != "encode failed";
       }},
      {"version-7 character menu name", 31,
       [](std::string &t) {
         KQFieldCharacteristicsStructV7 f{};
         f.charMenu = t.data();
         return EncodeHex(xdr_KQFieldCharacteristicsStructV7, &f) != "encode failed";
       }},
  };
  for (const Bound &bound : bounds) {
    SCOPED_TRACE(bound.what);
    // Each text is built fresh for each bound, because the encoder lambdas take it by non-const
    // reference to get a writable pointer.
    std::string fits(bound.fits, 'a');
    std::string over(bound.fits + 1, 'a');
    EXPECT_TRUE(bound.encodes(fits));
    EXPECT_FALSE(bound.encodes(over));
  }
}

}  // namespace
