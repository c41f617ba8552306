// What each exported XML call hands its companion function, and how the
// companion's results come back.
#include "xml/xml_forwarding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/message_numbers.h"
#include "xml_fixture.h"

namespace kq::test {
namespace {

// What a companion function must receive, as the bridge's contract states
// it: argument numbers of the exported call ("2-6" a run), "0" NULL, "b1"
// the byte 1, "H" the address of the session's parser handle, "L" a list of
// the bridge's own in the companion's layout of field definitions.
struct Forwarding {
  // The exported call's name, the companion function it must reach, and its rule in the notation
  // above.
  const char *call;
  const char *companion;
  bool init;  // the parser set-up runs first
  const char *received;
  // Zero means the call takes no caller's field-definition list; otherwise that argument is given
  // a real list and shows up as "L" in the rule.
  int fieldList = 0;  // the argument that is a caller's field-definition list
};

// One row per exported call. For example, "2-6 0 7 0 8-10 0 11-16 L 18-26" expects words 2 to 6,
// NULL, word 7, NULL, words 8 to 10, NULL, words 11 to 16, the bridge's own list in place of
// argument 17, and then words 18 to 26. Argument 1, the control record, is forwarded only by the
// release rows ("1 2").
const Forwarding kForwardings[] = {
    {"KQParseXMLDocument", "ParseXMLDocument", false, "H 2-7"},
    {"KQGetListXMLObjects", "GetListXMLObjects", false, "H 2-4"},
    {"KQGetImageFromXML", "GetImageFromXML", false, "2-16"},
    {"KQGetSchemaWithExtensionsFromXML", "GetSchemaFromXML", false, "2-29"},
    {"KQGetSchemaFromXML", "GetSchemaFromXML", false, "2-6 0 7 0 8-10 0 11-16 L 18-26", 17},
    {"KQGetFilterWithExtensionsFromXML", "GetFilterFromXML", false, "2-22"},
    {"KQGetFilterFromXML", "GetFilterFromXML", false, "2-6 0 7-21"},
    {"KQGetActiveLinkWithExtensionsFromXML", "GetActiveLinkFromXML", false, "2-27"},
    {"KQGetActiveLinkFromXML", "GetActiveLinkFromXML", false, "2-6 0 7 0 8-25"},
    {"KQGetEscalationWithExtensionsFromXML", "GetEscalationFromXML", false, "2-19"},
    {"KQGetEscalationFromXML", "GetEscalationFromXML", false, "2-6 0 7-18"},
    {"KQGetContainerWithExtensionsFromXML", "GetContainerFromXML", false, "2-22"},
    {"KQGetContainerFromXML", "GetContainerFromXML", false, "2-5 0 6 0 7 0 8-19"},
    {"KQGetMenuFromXML", "GetMenuFromXML", false, "2-14"},
    {"KQGetVUIWithExtensionsFromXML", "GetVUIFromXML", false, "2-9"},
    {"KQGetVUIFromXML", "GetVUIFromXML", false, "2-5 L 7-9", 6},
    {"KQGetDSOMappingFromXML", "GetDSOMappingFromXML", false, "2-31"},
    {"KQGetDSOPoolFromXML", "GetDSOPoolFromXML", false, "2-18"},
    {"KQGetFieldWithExtensionsFromXML", "GetFieldFromXML", false, "2-22"},
    {"KQGetFieldFromXML", "GetFieldFromXML", false, "2-12 0 13-21"},
    {"KQSetDocHeaderToXML", "SetDocHeaderToXML", true, "2 b1 3"},
    {"KQSetDocFooterToXML", "SetDocFooterToXML", true, "2 b1 3"},
    {"KQSetImageToXML", "SetImageToXML", true, "2-15"},
    {"KQSetSchemaWithExtendedFieldsToXML", "SetSchemaToXML", true, "2-26"},
    {"KQSetSchemaToXML", "SetSchemaToXML", true, "2-16 L 18-26", 17},
    {"KQSetFilterToXML", "SetFilterToXML", true, "2-21"},
    {"KQSetActiveLinkToXML", "SetActiveLinkToXML", true, "2-25"},
    {"KQSetEscalationToXML", "SetEscalationToXML", true, "2-18"},
    {"KQSetContainerToXML", "SetContainerToXML", true, "2-19"},
    {"KQSetMenuToXML", "SetMenuToXML", true, "2-14"},
    {"KQSetVUIWithExtendedFieldsToXML", "SetVUIToXML", true, "2-9"},
    {"KQSetVUIToXML", "SetVUIToXML", true, "2-5 L 7-9", 6},
    {"KQSetDSOMappingToXML", "SetDSOMappingToXML", true, "2-31"},
    {"KQSetDSOPoolToXML", "SetDSOPoolToXML", true, "2-18"},
    {"KQSetFieldToXML", "SetFieldToXML", true, "2-21"},
    {"KQGetComplexEntryCreateFromXML", "GetComplexEntryCreateFromXML", true, "2 3 0 4 5"},
    {"KQGetLockBlockFromXML", "GetLockBlockFromXML", true, "2-8"},
    {"KQGetSchemaDataFromXML", "GetSchemaDataFromXML", true, "2-8"},
    {"KQPushGetEntryToXML", "PushGetEntryToXML", true, "2-10"},
    {"KQPullGetEntryFromXML", "PullGetEntryFromXML", true, "2-8"},
    {"KQPushCreateEntryToXML", "PushCreateEntryToXML", true, "2-9"},
    {"KQPullCreateEntryFromXML", "PullCreateEntryFromXML", true, "2-7"},
    {"KQPushSetEntryToXML", "PushSetEntryToXML", true, "2-11"},
    {"KQPullSetEntryFromXML", "PullSetEntryFromXML", true, "2-9"},
    {"KQPushDeleteEntryToXML", "PushDeleteEntryToXML", true, "2-9"},
    {"KQPullDeleteEntryFromXML", "PullDeleteEntryFromXML", true, "2-7"},
    {"KQPushMergeEntryToXML", "PushMergeEntryToXML", true, "2-10"},
    {"KQPullMergeEntryFromXML", "PullMergeEntryFromXML", true, "2-8"},
    {"KQPushGetEntryBlobToXML", "PushGetEntryBlobToXML", true, "2-10"},
    {"KQPullGetEntryBlobFromXML", "PullGetEntryBlobFromXML", true, "2-8"},
    {"KQPushGetListEntryWithFieldsToXML", "PushGetListEntryWithFieldsToXML", true, "2-14"},
    {"KQPullGetListEntryWithFieldsFromXML", "PullGetListEntryWithFieldsFromXML", true, "2-12"},
    {"KQPushGetMultipleEntriesToXML", "PushGetMultipleEntriesToXML", true, "2-11"},
    {"KQPullGetMultipleEntriesFromXML", "PullGetMultipleEntriesFromXML", true, "2-8"},
    {"KQPushGetListEntryToXML", "PushGetListEntryToXML", true, "2-14"},
    {"KQPullGetListEntryFromXML", "PullGetListEntryFromXML", true, "2-12"},
    {"FreeKQXMLParsedStream", "FreeKQXMLParsedStreamInternal", false, "1 2"},
    {"FreeKQXMLInputDoc", "FreeKQXMLInputDocInternal", false, "1 2"},
    {"FreeKQXMLOutputDoc", "FreeKQXMLOutputDocInternal", false, "1 2"},
    {"FreeKQXMLParserHandle", "FreeKQXMLParserHandleInternal", false, "1 2"},
};

// A linear search of the generated table; null when no exported call has that name.
const XmlCallInvoker *InvokerOf(const char *name) {
  for (std::size_t i = 0; i < kXmlCallInvokerCount; ++i)
    if (std::strcmp(kXmlCallInvokers[i].name, name) == 0) return &kXmlCallInvokers[i];
  return nullptr;
}

// Argument k of a call is the word 0x40 + k: never NULL, never 1, distinct,
// and small enough to pass unchanged where the argument is one byte. What
// is read on the way is real: the control record (by the parse calls), the
// status list, a field-definition list, and the handle that the stand-in's
// handle release reads.
std::vector<std::uintptr_t> ArgumentWords(const XmlCallInvoker &call, const Forwarding &row,
                                          KQControlStruct *control, KQStatusList *status,
                                          KQFieldInfoList *fields) {
  // Static, so the address it hands out stays valid after this function returns, and the handle
  // the release reads is null.
  static KQXMLParserHandle noHandle = nullptr;
  // One word more than there are arguments, because words[0] is never used.
  std::vector<std::uintptr_t> words(static_cast<std::size_t>(call.arguments) + 1);
  // For example, argument 3 becomes 0x43.
  for (int k = 1; k <= call.arguments; ++k) words[static_cast<std::size_t>(k)] = 0x40u + k;
  if (row.fieldList != 0)
    words[static_cast<std::size_t>(row.fieldList)] = reinterpret_cast<std::uintptr_t>(fields);
  // The handle release reads its first argument, so that argument must be a real handle address;
  // the other release calls keep their plain 0x41 and 0x42 and take no control record or status
  // list.
  if (std::strcmp(call.name, "FreeKQXMLParserHandle") == 0) {
    words[1] = reinterpret_cast<std::uintptr_t>(&noHandle);
  } else if (std::strncmp(call.name, "Free", 4) != 0) {
    words[1] = reinterpret_cast<std::uintptr_t>(control);
    words.back() = reinterpret_cast<std::uintptr_t>(status);
  }
  return words;
}

// Stands for "L": any list that is none of the caller's arguments.
constexpr std::uintptr_t kLocalList = UINTPTR_MAX;

// Turns a rule into the word list the companion should receive. With words[k] = 0x40 + k, "2-4 0"
// gives 0x42, 0x43, 0x44, 0; "H" gives the address of the handle slot; "L" gives the kLocalList
// placeholder.
std::vector<std::uintptr_t> Expected(const char *received, const std::vector<std::uintptr_t> &words,
                                     std::uintptr_t handle) {
  std::vector<std::uintptr_t> expected;
  std::istringstream items(received);
  std::string item;
  while (items >> item) {
    if (item == "0") {
      expected.push_back(0);
    } else if (item == "b1") {
      expected.push_back(1);
    } else if (item == "H") {
      expected.push_back(handle);
    } else if (item == "L") {
      expected.push_back(kLocalList);
    } else {
      // An item without a dash names one argument, so first and last are the same.
      const std::size_t dash = item.find('-');
      const int first = std::stoi(item.substr(0, dash));
      const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
      for (int k = first; k <= last; ++k) expected.push_back(words[static_cast<std::size_t>(k)]);
    }
  }
  return expected;
}

class XmlForwardingTest : public XmlBridgeTest {};

TEST_F(XmlForwardingTest, EachCallHandsItsCompanionFunctionWhatItsRuleSays) {
  KQControlStruct &control = OpenSession();
  OwnedStatus first;
  // With the handle already made, the parse and list rows reach their companion directly, with no
  // set-up calls before it.
  ASSERT_EQ(CallByName("KQGetListXMLObjects", &first, &control), 0);  // makes the handle
  // What "H" stands for: the address of the session's slot, not the handle stored in it.
  const auto handle = reinterpret_cast<std::uintptr_t>(&SessionOf(control).xmlParserHandle);

  std::size_t checked = 0;
  for (const Forwarding &row : kForwardings) {
    SCOPED_TRACE(row.call);
    const XmlCallInvoker *call = InvokerOf(row.call);
    ASSERT_NE(call, nullptr);
    OwnedStatus status;
    KQFieldInfoList fields{0, nullptr};
    const std::vector<std::uintptr_t> words = ArgumentWords(*call, row, &control, &status, &fields);
    // Reset after building the words and just before the call, so Received holds only this call's
    // traffic.
    Standin().reset();
    EXPECT_EQ(call->invoke(words.data()), 0);

    std::vector<ReceivedCall> expected;
    // The parser set-up receives only the status list, which is the call's last word.
    if (row.init) expected.push_back({"InitXMLParser", {words.back()}});
    expected.push_back({row.companion, Expected(row.received, words, handle)});
    const std::vector<ReceivedCall> received = Received();
    // The bridge's own list: present, and none of the caller's arguments.
    for (std::size_t i = 0; i < expected.back().words.size(); ++i) {
      // A placeholder is filled in only when the call count matches; if it does not, the
      // comparison below fails anyway.
      if (expected.back().words[i] != kLocalList || received.size() != expected.size()) continue;
      // Read as 0 when the companion received fewer words than expected, so the checks below fail
      // instead of reading past the end.
      const std::uintptr_t local = received.back().words.size() > i ? received.back().words[i] : 0;
      EXPECT_NE(local, 0u);
      // The bridge's list must be a fresh address, not one of the words the caller passed.
      EXPECT_EQ(std::count(words.begin(), words.end(), local), 0);
      expected.back().words[i] = local;
    }
    EXPECT_EQ(received, expected);
    EXPECT_EQ(status.numItems, 0u);
    // Rows whose invoker is missing stop at the assertion above, so the count matches only if
    // every row names a distinct exported call.
    ++checked;
  }
  // Every exported call has its row.
  EXPECT_EQ(checked, kXmlCallInvokerCount);
}

TEST_F(XmlForwardingTest, CompanionResultsBelowTwoBecomeSuccessAndTheRestStand) {
  // The companion's answer and warning code, and the result and status entries the caller should
  // end up with.
  struct Case {
    int answer;
    int warning;
    int result;
    Pairs statuses;
  };
  // An answer of 1 turns into success, while 2 and above are returned unchanged with no status
  // entry added.
  const Case cases[] = {
      {0, 0, 0, {}}, {1, 4711, 0, {{1, 4711}}},  // the warning stays in the list
      {2, 0, 2, {}}, {3, 0, 3, {}},
      {9, 0, 9, {}},
  };
  for (const Case &c : cases) {
    for (const char *call : {"KQGetMenuFromXML", "KQSetMenuToXML"}) {
      SCOPED_TRACE(std::string(call) + " answering " + std::to_string(c.answer));
      Standin().reset();
      // The companion's name is the call's name without its "KQ" prefix, so "KQGetMenuFromXML"
      // becomes "GetMenuFromXML".
      const std::string companion = std::string(call).substr(2);
      Standin().answer(companion.c_str(), c.answer, c.warning);
      OwnedStatus status;
      EXPECT_EQ(CallByName(call, &status), c.result);
      EXPECT_EQ(Entries(status), c.statuses);
    }
  }
  // A release call returns the companion's result as it is.
  Standin().answer("FreeKQXMLOutputDocInternal", 1, 0);
  EXPECT_EQ(FreeKQXMLOutputDoc(nullptr, 1), 1);
}

TEST_F(XmlForwardingTest, AFailedParserSetUpEndsTheCallAndAWarningDoesNot) {
  // A failing set-up ends the call before the companion function is reached.
  Standin().answer("InitXMLParser", 2, 0);
  OwnedStatus status;
  EXPECT_EQ(CallByName("KQPushSetEntryToXML", &status), 2);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0].function, "InitXMLParser");

  Standin().reset();
  // A set-up warning leaves its entry in the status list and lets the companion function run next.
  Standin().answer("InitXMLParser", 1, 4712);
  OwnedStatus warned;
  EXPECT_EQ(CallByName("KQPushSetEntryToXML", &warned), 0);
  EXPECT_EQ(Entries(warned), (Pairs{{1, 4712}}));
  ASSERT_EQ(Received().size(), 2u);
  EXPECT_EQ(Received()[1].function, "PushSetEntryToXML");
}

TEST_F(XmlForwardingTest, TheStatusListIsHandedOnAsItIs) {
  OwnedStatus status;
  // The entry already in the list stays first and the companion's entry is added after it, so the
  // bridge neither clears nor replaces the caller's list.
  KQAddStatus(&status, KQ_MESSAGE_NOTE, 8914, "kept");
  Standin().answer("GetImageFromXML", 0, 4713);
  EXPECT_EQ(CallByName("KQGetImageFromXML", &status), 0);
  EXPECT_EQ(Entries(status), (Pairs{{0, 8914}, {1, 4713}}));
}

}  // namespace
}  // namespace kq::test
