// Status histories and diaries as texts: the exact texts, round trips and
// faults.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec_session_fixture.h"
#include "kq/codecs.h"
#include "kq/release.h"

namespace kq::codecs {
namespace {

using test::Entries;
using test::OwnedStatus;
using Statuses = std::vector<std::pair<unsigned, int>>;

// Owns a text that an encoder returns and frees it with std::free.
struct FreeText {
  char *text = nullptr;
  ~FreeText() { std::free(text); }
};

class RecordTexts : public test::CodecSession {};

TEST_F(RecordTexts, StatusHistoriesRoundTrip) {
  // The entries are zeroed, so the first and third have time 0 and an empty user.
  KQStatusHistoryStruct items[3] = {};
  items[1].timeVal = 1700000000;
  std::strcpy(items[1].user, "Demo");
  const KQStatusHistoryList list{3, items};
  FreeText text;
  OwnedStatus status;
  ASSERT_EQ(KQEncodeStatusHistory(&control_, &list, &text.text, &status), 0);
  // Each entry ends with \x03, with \x04 between its time and its user; an entry with time 0 and
  // no user is only \x03, so the three entries give "\x03", "1700000000\x04Demo\x03" and "\x03".
  EXPECT_STREQ(text.text,
               "\x03"
               "1700000000\x04"
               "Demo\x03\x03");

  KQStatusHistoryList back{};
  OwnedStatus read;
  ASSERT_EQ(KQDecodeStatusHistory(&control_, text.text, &back, &read), 0);
  ASSERT_EQ(back.numItems, 3u);
  EXPECT_STREQ(back.items[0].user, "");
  EXPECT_EQ(back.items[0].timeVal, 0u);
  EXPECT_STREQ(back.items[1].user, "Demo");
  EXPECT_EQ(back.items[1].timeVal, 1700000000u);
  EXPECT_STREQ(back.items[2].user, "");
  FreeKQStatusHistoryList(&back, 0);

  // A user of 254 characters, the most a name holds, comes back whole.
  KQStatusHistoryStruct longUser{};
  // The last byte keeps its zero from the initializer and ends the name.
  std::memset(longUser.user, 'u', sizeof longUser.user - 1);
  longUser.timeVal = 4294967295u;
  const KQStatusHistoryList one{1, &longUser};
  FreeText longText;
  ASSERT_EQ(KQEncodeStatusHistory(&control_, &one, &longText.text, &status), 0);
  ASSERT_EQ(KQDecodeStatusHistory(&control_, longText.text, &back, &read), 0);
  EXPECT_EQ(std::strlen(back.items[0].user), 254u);
  EXPECT_EQ(back.items[0].timeVal, 4294967295u);
  FreeKQStatusHistoryList(&back, 0);
}

TEST_F(RecordTexts, MalformedStatusHistories) {
  // One text has no closing \x03 after the user and the other has no \x04 mark; each gives result
  // 2 with the single status entry {2, 340}.
  for (const char *text : {"\x03"
                           "12\x04"
                           "user",
                           "\x03"
                           "text without mark\x03"}) {
    // numItems starts at 5 so the check below shows a failed decode resets it to 0.
    KQStatusHistoryList back{5, nullptr};
    OwnedStatus status;
    EXPECT_EQ(KQDecodeStatusHistory(&control_, text, &back, &status), 2) << text;
    EXPECT_EQ(Entries(status), (Statuses{{2, 340}}));
    EXPECT_EQ(back.numItems, 0u);
  }
  KQStatusHistoryList back{};
  OwnedStatus status;
  // An empty text decodes to no entries without error.
  EXPECT_EQ(KQDecodeStatusHistory(&control_, "", &back, &status), 0);
  EXPECT_EQ(KQDecodeStatusHistory(&control_, "\x03", nullptr, &status), 2);
  FreeText text;
  OwnedStatus empty;
  // A null list encodes to a null text with result 0.
  EXPECT_EQ(KQEncodeStatusHistory(&control_, nullptr, &text.text, &empty), 0);
  EXPECT_EQ(text.text, nullptr);
}

TEST_F(RecordTexts, DiariesRoundTripWithTheirWholeUserNames) {
  char first[] = "First entry \\ with a backslash";
  char second[] = "Zweiter Eintrag: Grüße";
  KQDiaryStruct entries[2] = {};
  entries[0].timeVal = 1000;
  std::strcpy(entries[0].user, "Demo");
  entries[0].value = first;
  entries[1].timeVal = 4294967295u;
  // Forty characters: more than older readers kept.
  std::strcpy(entries[1].user, "a-user-name-of-forty-characters-long-xyz");
  entries[1].value = second;
  const KQDiaryList list{2, entries};
  FreeText text;
  OwnedStatus status;
  ASSERT_EQ(KQEncodeDiary(&control_, &list, &text.text, &status), 0);
  // Each diary entry is time, \x04, user, \x04, text, \x03, and the backslash and UTF-8 bytes of
  // the texts are written as they are.
  EXPECT_EQ(std::string(text.text), std::string("1000\x04"
                                                "Demo\x04") +
                                        first +
                                        "\x03"
                                        "4294967295\x04" +
                                        entries[1].user + "\x04" + second + "\x03");

  KQDiaryList back{};
  OwnedStatus read;
  ASSERT_EQ(KQDecodeDiary(&control_, text.text, &back, &read), 0);
  ASSERT_EQ(back.numItems, 2u);
  for (uint32_t index = 0; index < 2; ++index) {
    EXPECT_EQ(back.items[index].timeVal, entries[index].timeVal);
    EXPECT_STREQ(back.items[index].user, entries[index].user);
    EXPECT_STREQ(back.items[index].value, entries[index].value);
  }
  FreeKQDiaryList(&back, 0);
}

TEST_F(RecordTexts, MalformedDiaries) {
  for (const char *text : {"12\x04user only\x03", "12\x04user\x04no end", "no marks"}) {
    // numItems starts at 3 so the check below shows a failed decode resets it to 0.
    KQDiaryList back{3, nullptr};
    OwnedStatus status;
    EXPECT_EQ(KQDecodeDiary(&control_, text, &back, &status), 2) << text;
    // Diaries report status 339 where status histories report 340.
    EXPECT_EQ(Entries(status), (Statuses{{2, 339}}));
    EXPECT_EQ(back.numItems, 0u);
  }
  OwnedStatus status;
  // A null list gives result 2 with status {2, 155} even though the text is well formed.
  EXPECT_EQ(KQDecodeDiary(&control_, "1\x04u\x04t\x03", nullptr, &status), 2);
  EXPECT_EQ(Entries(status), (Statuses{{2, 155}}));
}

}  // namespace
}  // namespace kq::codecs
