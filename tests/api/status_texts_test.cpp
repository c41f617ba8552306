// The texts of the statuses a caller gets hold what kq/core_types.h says a
// status holds: at most 255 bytes each, cut at a whole character of the
// client's character set, whether a hostile server sent them (past the
// wire's bounds, at them, or in bytes its own set does not hold) or the
// library made them from a caller's long text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <tuple>

#include "kq/definitions.h"
#include "kq/entries.h"
#include "platform/charset.h"
#include "platform/message_numbers.h"
#include "session/first_contact_fixture.h"
#include "stubs/client_stubs.h"
#include "support/hostile_replies.h"
#include "support/scoped_environment.h"

namespace kq::test {
namespace {

constexpr std::size_t kStatusTextLimit = 255;

std::string Repeated(const std::string &piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += piece;
  return text;
}

// Every text of the list within the limit and made of whole characters of
// the set (`exact` is false for texts that came in bytes of no set).
void ExpectBounded(const KQStatusList &status, int charSet, bool exact = true) {
  for (unsigned i = 0; i < status.numItems; ++i) {
    for (const char *text : {status.items[i].messageText, status.items[i].appendedText}) {
      if (text == nullptr) continue;
      const std::size_t length = std::strlen(text);
      EXPECT_LE(length, kStatusTextLimit) << status.items[i].messageNum;
      if (exact) {
        EXPECT_TRUE(platform::IsValidText(text, length, charSet)) << status.items[i].messageNum;
      }
    }
  }
}

struct ServerCase {
  const char *name;
  const char *language;  // the server's, which names its character set
  std::string message;
  std::string appended;
  bool read;  // the reply reads, and its status reaches the caller
  std::string expectedMessage;
  std::string expectedAppended;
  bool validText;
};

const ServerCase kServerCases[] = {
    {"a 100,000-byte message text", "en_US.UTF-8", std::string(100000, 'm'), "", false, "", "",
     true},
    {"a 256-byte appended text", "en_US.UTF-8", "m", std::string(256, 'a'), true, "m",
     std::string(255, 'a'), true},
    {"640 bytes that grow to 1,280 in conversion", "en_US.ISO-8859-1", std::string(640, '\xE9'), "",
     true, Repeated("\xC3\xA9", 127), "", true},
    {"640 bytes the server's own set does not hold", "en_US.CP1252", std::string(640, '\x81'), "",
     true, std::string(255, '\x81'), "", false},
};

class ServerStatusTextTest : public FirstContactTest,
                             public ::testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  const ServerCase &Case() const { return kServerCases[std::get<1>(GetParam())]; }
  void SetUp() override {
    FirstContactTest::SetUp();
    ServerPlay play;
    play.policy = std::get<0>(GetParam());
    play.language = Case().language;
    ASSERT_NO_FATAL_FAILURE(Start(play));
  }
};

TEST_P(ServerStatusTextTest, ReachTheCallerWithinTheirBounds) {
  const ServerCase &c = Case();
  server_->Serve(KQDELETEENTRY, [&c](const ReceivedCall &, std::vector<uint8_t> &results) {
    results = StatusResults(c.message, c.appended);
    return SUCCESS;
  });
  KQEntryIdType id = "000000000000001";
  KQEntryIdList ids{1, &id};
  OwnedStatus status;
  EXPECT_EQ(KQDeleteEntry(&control_, "Orders", &ids, 0, &status), KQ_MESSAGE_ERROR);
  ASSERT_GE(status.numItems, 1u);
  ExpectBounded(status, platform::kCharSetUtf8, c.validText);
  const KQStatusStruct *sent = nullptr;
  for (unsigned i = 0; i < status.numItems; ++i)
    if (status.items[i].messageNum == 9999) sent = &status.items[i];
  if (!c.read) {
    EXPECT_EQ(sent, nullptr) << Describe(status);
    return;
  }
  ASSERT_NE(sent, nullptr) << Describe(status);
  EXPECT_EQ(sent->messageText, c.expectedMessage);
  EXPECT_EQ(sent->appendedText != nullptr ? sent->appendedText : "", c.expectedAppended);
}

INSTANTIATE_TEST_SUITE_P(
    ClearAndEncrypted, ServerStatusTextTest,
    ::testing::Combine(::testing::Values(1, 2),
                       ::testing::Range(0, static_cast<int>(std::size(kServerCases)))));

// A caller's long text in a status the library adds is cut at a character
// of the control record's set, even before the first contact has settled
// the session's: an error filter name of 200 Shift_JIS characters.
TEST_F(FirstContactTest, AppendedTextsOfTheLibraryEndAtACharacterOfTheCallersSet) {
  ASSERT_NO_FATAL_FAILURE(Start(ServerPlay{}));
  std::strcpy(control_.charSet, "SHIFT_JIS");
  const std::string hiragana = "\x82\xA0";
  const std::string errorName = Repeated(hiragana, 200);
  unsigned int order = 5;
  OwnedStatus status;
  EXPECT_EQ(KQSetFilter(&control_, "Route", nullptr, &order, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        errorName.c_str(), nullptr, &status),
            KQ_MESSAGE_ERROR);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_ERROR_HANDLER_NAME_TOO_LONG);
  ASSERT_NE(status.items[0].appendedText, nullptr);
  EXPECT_EQ(status.items[0].appendedText, Repeated(hiragana, 127));
}

// The exported KQAddStatus on a thread without a session: the set of the
// process's locale.
TEST(StatusTexts, KQAddStatusCutsALongTextAtACharacter) {
  ScopedEnvironment locale("LC_ALL", "C.UTF-8");
  const std::string accents = Repeated("\xC3\xA9", 300);
  OwnedStatus status;
  std::thread([&] {
    EXPECT_EQ(KQAddStatus(&status, KQ_MESSAGE_ERROR, KQ_ERROR_FILE_OPEN_FAILED, accents.c_str()),
              KQ_MESSAGE_ERROR);
  }).join();
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].appendedText, Repeated("\xC3\xA9", 127));
}

}  // namespace
}  // namespace kq::test
