// The session's parser handle: made once per session by its first parse or
// object list, released when the session ends.
#include "xml/parser_handle.h"

#include <thread>

#include "platform/message_numbers.h"
#include "xml_fixture.h"

namespace kq::test {
namespace {

using xml::CompanionBound;

class ParserHandleTest : public XmlBridgeTest {
 protected:
  static int Parse(KQControlStruct &control) {
    OwnedStatus status;
    return CallByName("KQParseXMLDocument", &status, &control);
  }
  static std::vector<std::string> Functions() {
    std::vector<std::string> names;
    for (const ReceivedCall &call : Received()) names.push_back(call.function);
    return names;
  }
};

TEST_F(ParserHandleTest, IsMadeOncePerSessionAndReleasedWhenTheSessionEnds) {
  // Counted before any session is opened, so the expectations below compare against handles that
  // are already alive rather than against zero.
  const int before = Standin().handlesAlive();
  KQControlStruct &first = OpenSession();
  KQControlStruct &second = OpenSession();
  EXPECT_EQ(Parse(first), 0);
  OwnedStatus status;
  EXPECT_EQ(CallByName("KQGetListXMLObjects", &status, &first), 0);
  // The first parse runs both set-up steps and then the parse; the object list that follows reuses
  // the handle and triggers no set-up of its own.
  EXPECT_EQ(Functions(), (std::vector<std::string>{"InitXMLParser", "CreateXMLParserHandle",
                                                   "ParseXMLDocument", "GetListXMLObjects"}));
  KQXMLParserHandle *slot = &SessionOf(first).xmlParserHandle;
  EXPECT_NE(*slot, nullptr);
  // CreateXMLParserHandle receives the address of the session's slot, so the handle is written
  // straight into the session.
  EXPECT_EQ(Received()[1].words[0], reinterpret_cast<std::uintptr_t>(slot));
  EXPECT_EQ(Standin().handlesAlive(), before + 1);

  EXPECT_EQ(Parse(second), 0);
  EXPECT_EQ(Standin().handlesAlive(), before + 2);

  // Reset so that only the calls made by ending the first session are recorded.
  Standin().reset();
  EXPECT_EQ(KQTermination(&first, &status), 0);
  ASSERT_EQ(Received().size(), 1u);
  EXPECT_EQ(Received()[0], (ReceivedCall{"FreeKQXMLParserHandleInternal",
                                         {reinterpret_cast<std::uintptr_t>(slot), 0}}));
  EXPECT_EQ(Standin().handlesAlive(), before + 1);
  KQTermination(&second, &status);
  EXPECT_EQ(Standin().handlesAlive(), before);
}

TEST_F(ParserHandleTest, WithoutAValidSessionTheCallReturnsThree) {
  KQControlStruct none{};
  OwnedStatus status;
  EXPECT_EQ(CallByName("KQParseXMLDocument", &status, &none), 3);
  EXPECT_EQ(Entries(status), (Pairs{{2, KQ_ERROR_INVALID_SESSION}}));
  EXPECT_TRUE(Received().empty());
}

TEST_F(ParserHandleTest, AFailedSetUpMakesNoHandleAndTheNextCallTriesAgain) {
  KQControlStruct &control = OpenSession();
  const int made = Standin().handlesMade();
  // Each set-up step fails in turn: its result is returned, it is the last call made, and the slot
  // stays empty.
  for (const char *failing : {"InitXMLParser", "CreateXMLParserHandle"}) {
    Standin().reset();
    Standin().answer(failing, 5, 0);
    EXPECT_EQ(Parse(control), 5) << failing;
    EXPECT_EQ(Functions().back(), failing);
    EXPECT_EQ(SessionOf(control).xmlParserHandle, nullptr);
  }
  Standin().reset();
  EXPECT_EQ(Parse(control), 0);
  // Exactly one more handle after the retry, so neither failed attempt left a handle behind.
  EXPECT_EQ(Standin().handlesMade(), made + 1);
}

TEST_F(ParserHandleTest, WithoutTheCompanionNoHandleIsMade) {
  UseCompanionAt("/nonexistent/libkqxmlutil81.so");
  KQControlStruct &control = OpenSession();
  OwnedStatus status;
  EXPECT_EQ(CallByName("KQGetListXMLObjects", &status, &control), 2);
  EXPECT_EQ(Entries(status), (Pairs{{2, KQ_ERROR_XML_COMPANION_UNAVAILABLE}}));
  EXPECT_EQ(SessionOf(control).xmlParserHandle, nullptr);
}

// Run under the thread checker: the first calls of two sessions bind the
// companion and make their handles at the same time.
TEST_F(ParserHandleTest, FirstCallsOfTwoSessionsAtOnce) {
  const int made = Standin().handlesMade();
  KQControlStruct &first = OpenSession();
  KQControlStruct &second = OpenSession();
  // Starting at -1, a thread that never stored its result fails the checks below.
  int results[2] = {-1, -1};
  std::thread one([&] { results[0] = Parse(first); });
  std::thread two([&] { results[1] = Parse(second); });
  one.join();
  two.join();
  EXPECT_EQ(results[0], 0);
  EXPECT_EQ(results[1], 0);
  EXPECT_TRUE(CompanionBound());
  // Two handles, one per session, even though both sessions bound the companion at the same time.
  EXPECT_EQ(Standin().handlesMade(), made + 2);
}

}  // namespace
}  // namespace kq::test
