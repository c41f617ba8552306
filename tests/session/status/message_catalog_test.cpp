// Message texts from a catalogue made with gencat, and the fixed texts when
// the catalogue or the text is missing.
#include <string>

#include "platform/charset.h"
#include "session/status/message_catalog.h"
#include "session_fixture.h"
#include "wire/status_text.h"

namespace kq::test {
namespace {

// The catalogue must contain text 1 of set 1 and the texts each test needs; SetUp leaves the
// folder without any catalogue until WriteCatalog runs.
class MessageCatalogTest : public PrivateEnvironment {
 protected:
  // Adds a note with the number and no appended text, then returns the text stored with it. The
  // std::string is built before status frees the list.
  std::string StoredText(int number) {
    OwnedStatus status;
    KQAddStatus(&status, 0, number, nullptr);
    return status.items[0].messageText;
  }
};

// In this catalogue, numbers 1 to 9999 read the same number in set 1, and 120000 to 120999 read
// texts 1000 to 1999 of set 20, so 120999 gives "Last of set 20".
TEST_F(MessageCatalogTest, ReadsSetOneAndSetTwentyAndLeavesReservedNumbersEmpty) {
  WriteCatalog({{1, {{1, "Missing:"}, {0x7, "Seven"}, {8914, "log note"}, {9999, "Last"}}},
                {20, {{1000, "First of set 20"}, {1999, "Last of set 20"}}}});
  struct Case {
    int number;
    const char *text;
  };
  // The numbers whose expected text is empty do not get the lead text "Missing:", even 8914, which
  // the catalogue does hold.
  const Case cases[] = {
      {7, "Seven"},
      {9999, "Last"},
      {120000, "First of set 20"},
      {120999, "Last of set 20"},
      {0, ""},
      {8914, ""},
      {10000, ""},
      {119999, ""},
      {121000, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(StoredText(c.number), c.text) << c.number;
}

TEST_F(MessageCatalogTest, FallsBackToTheFixedTexts) {
  // SetUp wrote no catalogue, so this reports that the catalogue cannot be opened.
  EXPECT_EQ(StoredText(42), "Cannot open catalog; Message number = 42");

  WriteCatalog({{1, {{7, "Seven"}}}});
  // The catalogue opens, but it has neither 42 nor a text 1 of set 1.
  EXPECT_EQ(StoredText(42), "Message not in catalog; Message number = 42");

  WriteCatalog({{1, {{1, "No such message, number "}}}});
  // Text 1 of set 1 becomes a lead text, and the missing number is written right after it.
  EXPECT_EQ(StoredText(42), "No such message, number 42");

  // A first text too long to leave room for the number gets none.
  std::string longFirst(250, 'm');
  WriteCatalog({{1, {{1, longFirst}}}});
  // The stored text is the 250 characters with no 42 after them.
  EXPECT_EQ(StoredText(42), longFirst);
}

TEST_F(MessageCatalogTest, CutsLongTextsAt255Characters) {
  WriteCatalog({{1, {{5, std::string(400, 'c')}}}});
  char buffer[kMessageTextSize];
  KQGetMessageText(5, buffer);
  // The 400 bytes are cut to the first 255.
  EXPECT_EQ(std::string(buffer), std::string(255, 'c'));

  // At a whole character of the client's set, as every status text.
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  WriteCatalog({{1, {{5, accents}}}});
  // The status texts use UTF-8 while utf8 lives, so a cut must not split a character.
  const wire::StatusCharSetScope utf8(platform::kCharSetUtf8);
  KQGetMessageText(5, buffer);
  // The text is 200 two-byte characters, 400 bytes in all. A cut at 255 would leave the first byte
  // of the 128th character, so the text stops at 254 bytes, which is 127 whole characters.
  EXPECT_EQ(std::string(buffer), accents.substr(0, 254));
}

TEST_F(MessageCatalogTest, AKeptOpenCatalogueServesUntilReopened) {
  WriteCatalog({{1, {{5, "Old"}}}});
  // With a catalogue in the folder, reopening keeps it open, and its descriptor is no longer -1.
  ASSERT_NE(KQReopenCatalog(), -1);
  EXPECT_NE(KQCatalogDescriptor, -1);
  WriteCatalog({{1, {{5, "New"}}}});
  // The rename put a new file in place, and the descriptor still reads the old one.
  EXPECT_EQ(StoredText(5), "Old");
  KQReopenCatalog();
  EXPECT_EQ(StoredText(5), "New");

  std::filesystem::remove(folder_ / "quillon.cat");
  // With no file left, reopening fails and clears the descriptor.
  EXPECT_EQ(KQReopenCatalog(), -1);
  EXPECT_EQ(KQCatalogDescriptor, -1);
}

TEST_F(MessageCatalogTest, CatalogTextNeedsASessionAndAText) {
  WriteCatalog({{255, {{88, "MY_LOGGING"}}}});
  // The same number after a session starts gives MY_LOGGING, so only the missing session makes
  // this null.
  EXPECT_EQ(KQGetCatalogText(255, 88), nullptr);  // no session on this thread

  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  const char *text = KQGetCatalogText(255, 88);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "MY_LOGGING");
  // A missing text gives null here, not a lead text.
  EXPECT_EQ(KQGetCatalogText(255, 89), nullptr);
  KQTermination(&control, &status);
}

// Each range is inclusive and is checked at both of its ends and one past each: 50 to 89 and 8031
// to 8200.
TEST(SpecialMessageNumberTest, MarksTheTwoRanges) {
  const std::pair<int, bool> cases[] = {{49, false},   {50, true},   {89, true},   {90, false},
                                        {8030, false}, {8031, true}, {8200, true}, {8201, false}};
  for (auto [number, special] : cases)
    EXPECT_EQ(KQIsSpecialMessageNumber(number) != 0, special) << number;
}

}  // namespace
}  // namespace kq::test
