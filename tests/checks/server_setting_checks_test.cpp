/*
 * Tests server-setting checks and password encoding. The first tests check the tag classification
 * table, per-tag value types and read-only status, request lists for settings, statistics and
 * full-text options, and full-text setting values. The password tests hand
 * EncodeServerInfoPasswords setting texts in C-heap copies and read back the rewritten texts. The
 * password part becomes a 30-character scrambled form when the version is 9 and a 120-character
 * encrypted form at 10 and above. Unscrambled and Decrypted reverse those forms, so the tests
 * compare plain passwords.
 */
#include "checks/server_setting_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "checks/checks_fixture.h"
#include "checks/server_setting_passwords.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;

TEST(ServerSettingChecks, EveryTagIsClassifiedOnce) {
  const ServerSettingRanges classification = ServerSettingClassification();
  // Indexed by tag directly. Index 0 stays unused because every range starts at 1 or above.
  std::vector<int> seen(kLastServerSetting + 1, 0);
  for (std::size_t i = 0; i < classification.count; ++i) {
    const ServerSettingRange &range = classification.ranges[i];
    ASSERT_GE(range.first, 1);
    ASSERT_LE(range.first, range.last);
    ASSERT_LE(range.last, kLastServerSetting);
    for (uint32_t tag = range.first; tag <= range.last; ++tag) {
      ++seen[tag];
      // Each tag inside a range must be reported by ServerSettingKindOf with that range's kind.
      EXPECT_EQ(ServerSettingKindOf(tag), range.kind) << tag;
    }
  }
  // No tag may fall in two ranges, and a tag in no range must default to kInteger.
  for (uint32_t tag = 1; tag <= kLastServerSetting; ++tag) {
    EXPECT_LE(seen[tag], 1) << tag;
    if (seen[tag] == 0) {
      EXPECT_EQ(ServerSettingKindOf(tag), ServerSettingKind::kInteger) << tag;
    }
  }
}

KQServerInfoStruct Setting(uint32_t tag, uint32_t type) {
  KQServerInfoStruct setting{};
  setting.operation = tag;
  setting.value.dataType = type;
  return setting;
}

TEST(ServerSettingChecks, TagsAndTheirValues) {
  char text[] = "value";
  struct Case {
    uint32_t tag;
    uint32_t type;
    int number;
  };
  // The expected results: tags 1 and 343 are read-only, and tags 0, 272, 356 and 359 are unknown.
  // Tag 16 takes text or null but not an integer. Tag 2 and tag 355 take integers, tag 358 takes
  // text, and tag 327 takes a real. A zero number means the setting passes.
  const Case cases[] = {
      {1, KQ_DATA_TYPE_INTEGER, KQ_ERROR_SERVER_SETTING_READ_ONLY},
      {343, KQ_DATA_TYPE_NULL, KQ_ERROR_SERVER_SETTING_READ_ONLY},
      {272, KQ_DATA_TYPE_INTEGER, KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN},
      {356, KQ_DATA_TYPE_CHAR, KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN},
      {0, KQ_DATA_TYPE_INTEGER, KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN},
      {359, KQ_DATA_TYPE_INTEGER, KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN},
      {16, KQ_DATA_TYPE_INTEGER, KQ_ERROR_SERVER_SETTING_BAD_TYPE},
      {16, KQ_DATA_TYPE_CHAR, 0},
      {16, KQ_DATA_TYPE_NULL, 0},
      {358, KQ_DATA_TYPE_CHAR, 0},
      {327, KQ_DATA_TYPE_REAL, 0},
      {329, KQ_DATA_TYPE_INTEGER, KQ_ERROR_SERVER_SETTING_BAD_TYPE},
      {2, KQ_DATA_TYPE_INTEGER, 0},
      {2, KQ_DATA_TYPE_CHAR, KQ_ERROR_SERVER_SETTING_BAD_TYPE},
      {355, KQ_DATA_TYPE_INTEGER, 0},
  };
  for (const Case &c : cases) {
    KQServerInfoStruct setting = Setting(c.tag, c.type);
    // Only text values get a pointer; the other types leave the union zeroed.
    if (c.type == KQ_DATA_TYPE_CHAR) setting.value.u.charVal = text;
    KQServerInfoList list{1, &setting};
    const Outcome outcome = Checked([&](KQStatusList *s) { return CheckServerInfoList(&list, s); });
    if (c.number == 0) {
      ExpectFaults(outcome, {}, std::to_string(c.tag));
    } else {
      ExpectFaults(outcome, {c.number}, std::to_string(c.tag));
      // A fault appends the tag number in decimal, which is how a report names the item.
      EXPECT_EQ(outcome.appended[0], std::to_string(c.tag));
    }
  }
}

// Every faulty item is reported, not only the first.
TEST(ServerSettingChecks, EveryFaultyItemIsReported) {
  KQServerInfoStruct settings[] = {Setting(1, KQ_DATA_TYPE_INTEGER),
                                   Setting(2, KQ_DATA_TYPE_INTEGER),
                                   Setting(16, KQ_DATA_TYPE_INTEGER)};
  KQServerInfoList list{3, settings};
  const Outcome outcome = Checked([&](KQStatusList *s) { return CheckServerInfoList(&list, s); });
  // For the items 1, 2 and 16, the faults come in reverse item order: the type fault for 16 first,
  // then read-only for 1, while item 2 passes.
  ExpectFaults(outcome, {KQ_ERROR_SERVER_SETTING_BAD_TYPE, KQ_ERROR_SERVER_SETTING_READ_ONLY});
  EXPECT_EQ(outcome.appended, (std::vector<std::string>{"16", "1"}));
  list.numItems = 0;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckServerInfoList(&list, s); }),
               {KQ_ERROR_SERVER_SETTING_LIST_EMPTY});

  // Item 4 may be read, item 10 is not readable, and item 0 is unknown. The texts again come last
  // item first.
  uint32_t items[] = {0, 4, 10};
  KQServerInfoRequestList request{3, items};
  const Outcome asked =
      Checked([&](KQStatusList *s) { return CheckServerInfoRequestList(&request, s); });
  ExpectFaults(asked, {KQ_ERROR_SERVER_SETTING_NOT_READABLE, KQ_ERROR_SERVER_INFO_ITEM_UNKNOWN});
  EXPECT_EQ(asked.appended, (std::vector<std::string>{"10", "0"}));

  // Statistics 1 and 76 pass, while 0 and 77 are refused, reported as "77" then "0".
  uint32_t statistics[] = {0, 1, 76, 77};
  KQUnsignedIntList statisticsList{4, statistics};
  const Outcome counted =
      Checked([&](KQStatusList *s) { return CheckServerStatisticsRequest(&statisticsList, s); });
  ExpectFaults(counted, {KQ_ERROR_BAD_STATISTICS_REQUEST, KQ_ERROR_BAD_STATISTICS_REQUEST});
  EXPECT_EQ(counted.appended, (std::vector<std::string>{"77", "0"}));

  // Full-text requests 1 and 9 pass, while 0 and 10 are refused. An empty request list has its own
  // number.
  uint32_t fullText[] = {0, 1, 9, 10};
  KQUnsignedIntList fullTextRequest{4, fullText};
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFullTextInfoRequestList(&fullTextRequest, s); }),
      {KQ_ERROR_UNKNOWN_FULL_TEXT_SETTING, KQ_ERROR_UNKNOWN_FULL_TEXT_SETTING});
  fullTextRequest.numItems = 0;
  ExpectFaults(
      Checked([&](KQStatusList *s) { return CheckFullTextInfoRequestList(&fullTextRequest, s); }),
      {KQ_ERROR_REQUEST_LIST_EMPTY});
}

TEST(ServerSettingChecks, FullTextSettings) {
  char word[] = "the", empty[] = "";
  KQValueStruct words[2] = {};
  words[0].dataType = KQ_DATA_TYPE_CHAR;
  words[0].u.charVal = word;
  words[1] = words[0];
  auto integer = [](uint32_t tag, int32_t value) {
    KQFullTextInfoStruct setting{};
    setting.optionTag = tag;
    setting.u.value.dataType = KQ_DATA_TYPE_INTEGER;
    setting.u.value.u.intVal = value;
    return setting;
  };
  KQFullTextInfoStruct stopWords{};
  stopWords.optionTag = 2;
  stopWords.u.valueList = {2, words};
  struct Case {
    const char *label;
    std::vector<KQFullTextInfoStruct> settings;
    std::vector<int> numbers;
  };
  // Tag 3 takes 1 but not 0 or 2, and tag 4 takes 1. Tag 5 refuses 2, and tag 6 takes 4 but not 5.
  // Tags 1 and 9 refuse integers, and tag 7 is unknown. Unlike the request checks, this list check
  // stops at the first bad item.
  const Case cases[] = {
      {"reindex 1", {integer(3, 1)}, {}},
      {"reindex 0", {integer(3, 0)}, {KQ_ERROR_BAD_FULL_TEXT_SETTING}},
      {"case 1", {integer(4, 1)}, {}},
      {"state 2", {integer(5, 2)}, {KQ_ERROR_BAD_FULL_TEXT_SETTING}},
      {"operator 4", {integer(6, 4)}, {}},
      {"operator 5", {integer(6, 5)}, {KQ_ERROR_BAD_FULL_TEXT_SETTING}},
      {"directory as an integer", {integer(1, 1)}, {KQ_ERROR_BAD_FULL_TEXT_SETTING}},
      {"tag 9 as an integer", {integer(9, 1)}, {KQ_ERROR_BAD_FULL_TEXT_SETTING}},
      {"tag 7", {integer(7, 1)}, {KQ_ERROR_UNKNOWN_FULL_TEXT_SETTING}},
      {"stop words", {stopWords}, {}},
      // A bad item stops the call even when a valid one follows.
      {"bad item, then stop words", {integer(3, 2), stopWords}, {KQ_ERROR_BAD_FULL_TEXT_SETTING}},
  };
  for (const Case &c : cases) {
    std::vector<KQFullTextInfoStruct> settings = c.settings;
    KQFullTextInfoList list{static_cast<uint32_t>(settings.size()), settings.data()};
    ExpectFaults(Checked([&](KQStatusList *s) { return CheckFullTextInfoList(&list, s); }),
                 c.numbers, c.label);
  }
  // One empty word makes the whole stop-word list bad.
  words[1].u.charVal = empty;
  KQFullTextInfoList list{1, &stopWords};
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckFullTextInfoList(&list, s); }),
               {KQ_ERROR_BAD_FULL_TEXT_SETTING});
  list.numItems = 0;
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckFullTextInfoList(&list, s); }),
               {KQ_ERROR_FULL_TEXT_SETTING_LIST_EMPTY});
}

// ---------------------------------------------------------------- passwords

// A server setting holding a C-heap copy of `text`, released by the test.
struct HeldSetting {
  KQServerInfoStruct setting{};
  HeldSetting(uint32_t tag, const std::string &text) {
    setting.operation = tag;
    setting.value.dataType = KQ_DATA_TYPE_CHAR;
    // A C-heap copy, because encoding replaces the text inside the setting.
    setting.value.u.charVal = strdup(text.c_str());
  }
  ~HeldSetting() {
    if (setting.value.dataType == KQ_DATA_TYPE_CHAR) std::free(setting.value.u.charVal);
  }
  // Only valid while the setting still holds text.
  std::string text() const { return setting.value.u.charVal; }
  // Encodes a one-item list with the given protocol version, hands back the full Outcome if asked,
  // and returns its result.
  int Encode(int32_t version, Outcome *outcome = nullptr) {
    KQServerInfoList list{1, &setting};
    const Outcome o =
        Checked([&](KQStatusList *s) { return EncodeServerInfoPasswords(&list, version, s); });
    if (outcome != nullptr) *outcome = o;
    return o.result;
  }
};

std::string Unscrambled(std::string scrambled) {
  // Grows the text to at least 31 bytes by padding with zeros, so a 30-character form gets a zero
  // byte after it inside the buffer before unscrambling in place.
  scrambled.resize(std::max<std::size_t>(scrambled.size(), 31));
  crypto::UnscramblePassword(crypto::ServerSettingScrambleKey(), scrambled.data());
  // c_str cuts the result at the first zero byte, which drops the padding.
  return scrambled.c_str();
}

std::string Decrypted(const std::string &form) {
  // The built-in key of role A, wrapped in a buffer of kPasswordKeyBytes to decrypt in place.
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key =
      crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  KQBufStruct keyBuffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  std::string text = form;
  // A return of 0 marks a successful decryption. The result is again cut at the first zero byte.
  EXPECT_EQ(crypto::DecryptCharPasswordEx(&keyBuffer, text.data()), 0u);
  return text.c_str();
}

TEST(ServerSettingPasswords, BelowProtocolTenTheScrambledForm) {
  HeldSetting single(151, "secret");
  ASSERT_EQ(single.Encode(9), 0);
  // At version 9, "secret" becomes exactly 30 characters.
  EXPECT_EQ(single.text().size(), 30u);
  EXPECT_EQ(Unscrambled(single.text()), "secret");

  // The text up to the separator stays as it was.
  HeldSetting list(165, "  host:secret");
  // At version 9, the leading blanks and the name up to the colon stay as given, 7 characters,
  // followed by the 30-character form.
  ASSERT_EQ(list.Encode(9), 0);
  ASSERT_EQ(list.text().substr(0, 7), "  host:");
  EXPECT_EQ(list.text().size(), 7u + 30u);
  EXPECT_EQ(Unscrambled(list.text().substr(7)), "secret");

  // Tag 163 keeps everything up to its second colon, here the 12 characters "plugin:9999:".
  HeldSetting plugIn(163, "plugin:9999:secret");
  ASSERT_EQ(plugIn.Encode(9), 0);
  ASSERT_EQ(plugIn.text().substr(0, 12), "plugin:9999:");
  EXPECT_EQ(Unscrambled(plugIn.text().substr(12)), "secret");

  // Tag 150 is not a password setting, so its text passes through unchanged.
  HeldSetting other(150, "not a password");
  ASSERT_EQ(other.Encode(9), 0);
  EXPECT_EQ(other.text(), "not a password");
}

TEST(ServerSettingPasswords, BelowProtocolTenALongPasswordIsRefused) {
  for (std::size_t length : {30u, 31u, 32u, 120u, 500u}) {
    for (uint32_t tag : {151u, 152u}) {
      const std::string prefix = tag == 152 ? "host:" : "";
      HeldSetting setting(tag, prefix + std::string(length, 'p'));
      Outcome outcome;
      setting.Encode(9, &outcome);
      // Passwords of up to 30 characters fit the scrambled form. From 31 on, the setting is
      // refused and emptied, and for tag 152 only the part after "host:" counts.
      if (length <= 30) {
        ExpectFaults(outcome, {});
        EXPECT_EQ(setting.text().size(), prefix.size() + 30);
      } else {
        ExpectFaults(outcome, {KQ_ERROR_CRYPTO_LENGTH}, std::to_string(length));
        EXPECT_EQ(setting.setting.value.dataType, KQ_DATA_TYPE_NULL);
      }
    }
  }
}

TEST(ServerSettingPasswords, FromProtocolTenTheEncryptedForm) {
  HeldSetting single(164, "secret");
  ASSERT_EQ(single.Encode(10), 0);
  // From version 10, the password becomes a 120-character form.
  ASSERT_EQ(single.text().size(), 120u);
  EXPECT_EQ(Decrypted(single.text()), "secret");

  HeldSetting list(152, "first:one; second:two;");
  ASSERT_EQ(list.Encode(20), 0);
  const std::string text = list.text();
  // The parts add up as follows: "first:" (6), form (120), ";" (1), " second:" (8), form (120) and
  // the final ";" (1), for 256 characters. The blank before "second" is kept here.
  ASSERT_EQ(text.size(), 6u + 120 + 1 + 8 + 120 + 1);
  EXPECT_EQ(text.substr(0, 6), "first:");
  EXPECT_EQ(Decrypted(text.substr(6, 120)), "one");
  EXPECT_EQ(text.substr(126, 9), "; second:");
  EXPECT_EQ(Decrypted(text.substr(135, 120)), "two");
  EXPECT_EQ(text.back(), ';');

  // A part that is already in the 120-character form is kept.
  HeldSetting again(163, "p:1:" + text.substr(6, 120));
  // A part already 120 characters long is taken as encoded and left as it is, not encrypted again.
  ASSERT_EQ(again.Encode(20), 0);
  EXPECT_EQ(again.text(), "p:1:" + text.substr(6, 120));

  // The 30-character limit holds at version 20 as well. A 31-character password is refused, and
  // the setting is left with a null type and a null pointer.
  HeldSetting tooLong(165, "a:" + std::string(31, 'x'));
  Outcome outcome;
  tooLong.Encode(20, &outcome);
  ExpectFaults(outcome, {KQ_ERROR_CRYPTO_LENGTH});
  EXPECT_EQ(tooLong.setting.value.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(tooLong.setting.value.u.charVal, nullptr);
}

// The items of a password list keep their names as given, but for the
// blanks before the first item and before the last one; each password part
// becomes its 120-character form. Expected texts mark that form "<pw>".
TEST(ServerSettingPasswords, ListItemsKeepTheirNames) {
  const struct {
    uint32_t tag;
    const char *given;
    const char *sent;
    std::vector<std::string> passwords;
  } cases[] = {
      {152, "a:pw1; b:pw2", "a:<pw>;b:<pw>", {"pw1", "pw2"}},
      {165, "  a:pw1;   b:pw2", "a:<pw>;b:<pw>", {"pw1", "pw2"}},
      {165, "a:pw1; b:pw2; c:pw3", "a:<pw>; b:<pw>;c:<pw>", {"pw1", "pw2", "pw3"}},
      {152, "a:pw1; b:pw2;", "a:<pw>; b:<pw>;", {"pw1", "pw2"}},
      {152, "a:pw1;   ", "a:<pw>;", {"pw1"}},
      {163, "p:1:x; q:2:y", "p:1:<pw>;q:2:<pw>", {"x", "y"}},
      {165, "a:; b:", "a:<pw>;b:<pw>", {"", ""}},
  };
  // Each given text is encoded at version 20, then its 120-character forms are swapped for "<pw>"
  // so the layout can be compared as plain text.
  for (const auto &c : cases) {
    HeldSetting setting(c.tag, c.given);
    ASSERT_EQ(setting.Encode(20), 0) << c.given;
    std::string text = setting.text();
    std::vector<std::string> passwords;
    std::string shape;
    // Each form follows a ':' and runs to the next ';' or the end.
    for (std::size_t at = 0; at < text.size();) {
      // The next ':' and the end of the current item, which is the next ';' or the end of the
      // text.
      const std::size_t colon = text.find(':', at);
      const std::size_t end = std::min(text.find(';', at), text.size());
      // For tag 163, the form starts after the second colon of the item. When no colon comes
      // before the end, the item has no form. For example, the "a" item of "a:<form>;b:<form>"
      // starts its form at 2, after the first colon, and ends it at 122.
      const std::size_t formStart =
          colon < end ? (c.tag == 163 ? text.find(':', colon + 1) : colon) + 1 : end;
      // Copies the name part, up to and including its colon(s), unchanged into the layout.
      shape += text.substr(at, formStart - at);
      if (formStart < end) {
        EXPECT_EQ(end - formStart, 120u) << c.given;
        passwords.push_back(Decrypted(text.substr(formStart, end - formStart)));
        shape += "<pw>";
      }
      // Adds the ';' when the item ended at one rather than at the end of the text.
      shape += text.substr(end, end < text.size() ? 1 : 0);
      // Moves past the separator. Past the end of the text, this ends the loop.
      at = end + 1;
    }
    EXPECT_EQ(shape, c.sent) << c.given;
    EXPECT_EQ(passwords, c.passwords) << c.given;
  }
}

// The first item is 40 characters, too long, so encoding stops and leaves the later item
// untouched.
TEST(ServerSettingPasswords, TheFirstFailureEndsTheRun) {
  KQServerInfoStruct settings[2] = {};
  settings[0].operation = 151;
  settings[0].value.dataType = KQ_DATA_TYPE_CHAR;
  settings[0].value.u.charVal = strdup(std::string(40, 'x').c_str());
  settings[1].operation = 153;
  settings[1].value.dataType = KQ_DATA_TYPE_CHAR;
  settings[1].value.u.charVal = strdup("secret");
  KQServerInfoList list{2, settings};
  ExpectFaults(Checked([&](KQStatusList *s) { return EncodeServerInfoPasswords(&list, 20, s); }),
               {KQ_ERROR_CRYPTO_LENGTH});
  // The second password is still plain text, which shows that nothing after the failure was
  // encoded.
  EXPECT_STREQ(settings[1].value.u.charVal, "secret");
  std::free(settings[1].value.u.charVal);
  // An empty list is refused with its own number.
  list.numItems = 0;
  ExpectFaults(Checked([&](KQStatusList *s) { return EncodeServerInfoPasswords(&list, 20, s); }),
               {KQ_ERROR_SERVER_SETTING_LIST_EMPTY});
}

}  // namespace
}  // namespace kq::checks
