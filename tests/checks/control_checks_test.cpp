/*
 * Tests the checks of the control record and of names. Each case changes a freshly reset record,
 * runs the check through Checked, and compares the status numbers and the first appended text.
 * Lengths are measured as the server will receive them: the fixture's client set is WINDOWS-1252
 * and its server "srv" speaks UTF-8, so a byte 0xE9 counts once as given but twice as sent. The
 * TextMeasure tests compare GetServerTextLength and FitsServerText with what the iconv command
 * produces.
 */
#include "checks/control_checks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "checks/checks_fixture.h"
#include "platform/charset.h"
#include "session/connections/server_records.h"
#include "session/session_fixture.h"
#include "support/iconv_command.h"

namespace kq::checks {
namespace {

using namespace kq::checks::test;
using kq::test::OwnedStatus;

// A session on a control record for user "Demo" and server "srv", whose
// server speaks UTF-8 to a WINDOWS-1252 client: "é" takes one byte as given
// and two as sent.
class ControlChecks : public kq::test::PrivateEnvironment {
 protected:
  // KQInitialization may return 0 or 1 here. Its session is then given a server record for "srv",
  // so every later check finds that server's set.
  void SetUp() override {
    PrivateEnvironment::SetUp();
    std::memset(&control_, 0, sizeof control_);
    OwnedStatus status;
    ASSERT_LE(KQInitialization(&control_, &status), 1);
    session_ = static_cast<SessionContext *>(control_.session);
    ServerInfoRecord *info = AddServerInfo(session_, "srv");
    ASSERT_NE(info, nullptr);
    // This makes "srv" speak UTF-8, which TheMeasureFollowsTheCallsServer confirms. Each growing
    // case depends on it.
    std::strcpy(info->language, "UTF-8");
    Reset();
  }
  void TearDown() override {
    kq::test::CloseSession(control_);
    PrivateEnvironment::TearDown();
  }
  // Clears every field but the session pointer. A record without a session is a fatal
  // INVALID_SESSION, as NoSessionIsFatalAndANullRecordHasNoUser shows, so losing it would turn
  // every case into that fault.
  void Reset() {
    void *session = control_.session;
    std::memset(&control_, 0, sizeof control_);
    control_.session = session;
    std::strcpy(control_.user, "Demo");
    std::strcpy(control_.server, "srv");
    std::strcpy(control_.charSet, "WINDOWS-1252");
  }

  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
};

// n bytes as given, n + 1 as sent.
std::string GrowsByOne(std::size_t n) {
  // n must be at least 1, or n - 1 wraps. For example, GrowsByOne(254) gives 253 'a' and 0xE9: 254
  // bytes in WINDOWS-1252 and 255 in UTF-8.
  return Repeat(n - 1, 'a') + "\xE9";
}

// The limits pass at their last length as sent: user 254, password 30, authentication 2047. They
// fail one byte later, even when the extra byte comes only from conversion. A field filled to its
// end with no terminator is reported as too long.
TEST_F(ControlChecks, ControlRecordLimitsAreMeasuredAsSent) {
  struct Case {
    const char *label;
    std::function<void(KQControlStruct &)> change;
    std::vector<int> numbers;
    const char *appended;
  };
  const Case cases[] = {
      {"valid", [](KQControlStruct &) {}, {}, ""},
      {"user 254", [](KQControlStruct &c) { Put(c.user, Repeat(254)); }, {}, ""},
      {"user 253 growing to 254", [](KQControlStruct &c) { Put(c.user, GrowsByOne(253)); }, {}, ""},
      {"user 254 growing to 255",
       [](KQControlStruct &c) { Put(c.user, GrowsByOne(254)); },
       {KQ_ERROR_NAME_TOO_LONG},
       "User"},
      {"user of 255 unterminated",
       [](KQControlStruct &c) { std::memset(c.user, 'u', 255); },
       {KQ_ERROR_NAME_TOO_LONG},
       "User"},
      {"empty user", [](KQControlStruct &c) { c.user[0] = '\0'; }, {KQ_ERROR_NO_USER_NAME}, ""},
      {"password 30", [](KQControlStruct &c) { Put(c.password, Repeat(30)); }, {}, ""},
      {"password 30 growing to 31",
       [](KQControlStruct &c) { Put(c.password, GrowsByOne(30)); },
       {KQ_ERROR_NAME_TOO_LONG},
       "Password"},
      {"password of 31 unterminated",
       [](KQControlStruct &c) { std::memset(c.password, 'p', 31); },
       {KQ_ERROR_NAME_TOO_LONG},
       "Password"},
      {"authentication 2047", [](KQControlStruct &c) { Put(c.authString, Repeat(2047)); }, {}, ""},
      {"authentication 2047 growing to 2048",
       [](KQControlStruct &c) { Put(c.authString, GrowsByOne(2047)); },
       {KQ_ERROR_NAME_TOO_LONG},
       "Authentication String"},
      {"empty server",
       [](KQControlStruct &c) { c.server[0] = '\0'; },
       {KQ_ERROR_NO_SERVER_NAME},
       ""},
      {"unknown character set",
       [](KQControlStruct &c) { std::strcpy(c.charSet, "KLINGON"); },
       {KQ_ERROR_UNKNOWN_CHARACTER_SET},
       ""},
      {"character set from the locale", [](KQControlStruct &c) { c.charSet[0] = '\0'; }, {}, ""},
  };
  // Reset before each case keeps one case's change, such as an emptied server, from leaking into
  // the next.
  for (const Case &c : cases) {
    Reset();
    c.change(control_);
    const Outcome outcome =
        Checked([&](KQStatusList *s) { return CheckControlStruct(&control_, s); });
    ExpectFaults(outcome, c.numbers, c.label);
    // The appended text names the field at fault, such as "User". It is read only when a status
    // exists, since Outcome has no entries otherwise.
    if (!c.numbers.empty()) {
      EXPECT_EQ(outcome.appended[0], c.appended) << c.label;
    }
  }
}

// With the user emptied, the installed source fills it with "Late" when the check needs a name, so
// the check reports nothing. The capture-less lambda converts to the plain function pointer the
// call takes.
TEST_F(ControlChecks, AUserNameSourceStandsInForAnEmptyUser) {
  control_.user[0] = '\0';
  OwnedStatus status;
  ASSERT_EQ(KQSetUserNameSource(
                &control_, [](char *user) { std::strcpy(user, "Late"); }, &status),
            0);
  ExpectFaults(Checked([&](KQStatusList *s) { return CheckControlStruct(&control_, s); }), {});
}

TEST_F(ControlChecks, NoSessionIsFatalAndANullRecordHasNoUser) {
  // A copy keeps control_ and its session intact for the two checks that follow.
  KQControlStruct stranger = control_;
  stranger.session = nullptr;
  const Outcome noSession =
      Checked([&](KQStatusList *s) { return CheckControlStruct(&stranger, s); });
  EXPECT_EQ(noSession.result, KQ_MESSAGE_FATAL);
  EXPECT_EQ(noSession.numbers, std::vector<int>{KQ_ERROR_INVALID_SESSION});
  // The calling thread's session answers for a missing record.
  ASSERT_EQ(Checked([&](KQStatusList *s) { return CheckControlStruct(&control_, s); }).result, 0);
  // A null record is checked against the thread's session. The only fault is the missing user.
  ExpectFaults(Checked([](KQStatusList *s) { return CheckControlStruct(nullptr, s); }),
               {KQ_ERROR_NO_USER_NAME});
}

// Names are measured like the record's fields, against control_'s sets. So a 254-byte name
// containing 0xE9 fails just as a plain 255-byte name does.
TEST_F(ControlChecks, NamesAfterTheControlRecord) {
  const std::string longest = Repeat(254), tooLong = Repeat(255), grown = GrowsByOne(254);
  struct Case {
    const char *label;
    std::function<int(KQStatusList *)> check;
    std::vector<int> numbers;
  };
  const Case cases[] = {
      {"name 254",
       [&](KQStatusList *s) { return CheckControlAndName(&control_, longest.c_str(), false, s); },
       {}},
      {"name 255",
       [&](KQStatusList *s) { return CheckControlAndName(&control_, tooLong.c_str(), false, s); },
       {KQ_ERROR_NAME_TOO_LONG}},
      {"name growing to 255",
       [&](KQStatusList *s) { return CheckControlAndName(&control_, grown.c_str(), false, s); },
       {KQ_ERROR_NAME_TOO_LONG}},
      {"empty name",
       [&](KQStatusList *s) { return CheckControlAndName(&control_, "", false, s); },
       {KQ_ERROR_NAME_MISSING}},
      {"null name allowed",
       [&](KQStatusList *s) { return CheckControlAndName(&control_, nullptr, true, s); },
       {}},
      {"new name may be empty",
       [&](KQStatusList *s) { return CheckControlAndNames(&control_, "a", "", s); },
       {}},
      {"name needed beside a new one",
       [&](KQStatusList *s) { return CheckControlAndNames(&control_, "", "b", s); },
       {KQ_ERROR_NAME_MISSING}},
      {"new name too long",
       [&](KQStatusList *s) { return CheckControlAndNames(&control_, "a", tooLong.c_str(), s); },
       {KQ_ERROR_NAME_TOO_LONG}},
      {"output missing",
       [&](KQStatusList *s) { return CheckControlAndOptionalName(&control_, "", true, s); },
       {KQ_ERROR_OUTPUT_MISSING}},
      {"output given",
       [&](KQStatusList *s) { return CheckControlAndOptionalName(&control_, nullptr, false, s); },
       {}},
      {"control record first",
       [&](KQStatusList *s) {
         // With both the server and the name empty, only NO_SERVER_NAME comes back. The record is
         // checked first and the name is never reached.
         control_.server[0] = '\0';
         return CheckControlAndName(&control_, "", false, s);
       },
       {KQ_ERROR_NO_SERVER_NAME}},
  };
  // Reset matters here, since the last case empties control_.server.
  for (const Case &c : cases) {
    Reset();
    ExpectFaults(Checked(c.check), c.numbers, c.label);
  }
}

// Short names allow 64 bytes and reject 65. With the byte measure, conversion plays no part.
TEST(NameChecks, ShortNamesHoldSixtyFourBytes) {
  ExpectFaults(
      Checked([](KQStatusList *s) { return CheckShortName(Repeat(64).c_str(), false, kBytes, s); }),
      {});
  ExpectFaults(
      Checked([](KQStatusList *s) { return CheckShortName(Repeat(65).c_str(), false, kBytes, s); }),
      {KQ_ERROR_NAME_TOO_LONG});
  ExpectFaults(Checked([](KQStatusList *s) { return CheckShortName("", false, kBytes, s); }),
               {KQ_ERROR_NAME_MISSING});
  // A status list that is not given takes nothing and still stops the call.
  EXPECT_EQ(CheckName("", false, kBytes, nullptr), KQ_MESSAGE_ERROR);
}

// The measure of a text against the iconv command: its converted length, but
// never less than its length as given, and that length when it does not
// convert.
TEST(TextMeasure, AgreesWithTheIconvCommand) {
  struct Case {
    const char *from;
    const char *to;
    std::string text;  // in `from`
  };
  const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x83\x86\xE3\x82\xAD";
  const Case cases[] = {
      {"UTF-8", "SHIFT_JIS", "plain"},
      {"UTF-8", "SHIFT_JIS", japanese},
      {"UTF-8", "SHIFT_JIS", "caf\xC3\xA9"},  // no form there: measured as given
      {"UTF-8", "WINDOWS-1252", "caf\xC3\xA9 cr\xC3\xA8me"},
      {"UTF-8", "WINDOWS-1252", japanese},
      {"SHIFT_JIS", "UTF-8", *kq::test::IconvCommand(japanese, "UTF-8", "SHIFT_JIS")},
      {"WINDOWS-1252", "UTF-8", "caf\xE9 cr\xE8me"},
      {"UTF-8", "UTF-8", japanese},
  };
  for (const Case &c : cases) {
    // Both names must be sets the platform knows, or a case would measure against an unknown code.
    const TextMeasure measure{platform::CharSetCode(c.from), platform::CharSetCode(c.to)};
    ASSERT_GE(measure.clientSet, 0);
    ASSERT_GE(measure.serverSet, 0);
    const std::optional<std::string> converted = kq::test::IconvCommand(c.text, c.from, c.to);
    // For example, "caf\xE9 cr\xE8me" is 10 bytes in WINDOWS-1252 and 12 in UTF-8, so 12 is
    // expected. "caf\xC3\xA9" is 5 bytes in UTF-8 and 4 in WINDOWS-1252, and the maximum keeps 5.
    const std::size_t expected =
        converted ? std::max(converted->size(), c.text.size()) : c.text.size();
    EXPECT_EQ(GetServerTextLength(c.text, measure), expected) << c.from << " to " << c.to;
    // The limit is exact: the measured length fits and one byte less does not. Every text here is
    // non-empty, so expected - 1 cannot wrap.
    EXPECT_TRUE(FitsServerText(c.text, expected, measure));
    EXPECT_FALSE(FitsServerText(c.text, expected - 1, measure));
  }
}

TEST(TextMeasure, LongTextsAreMeasuredToo) {
  // Beyond what the measure converts on its stack.
  const std::string text = Repeat(5000, '\xE9');
  const TextMeasure measure{platform::CharSetCode("WINDOWS-1252"), platform::kCharSetUtf8};
  // Each 0xE9 becomes two UTF-8 bytes: 5000 × 2.
  EXPECT_EQ(GetServerTextLength(text, measure), 10000u);
}

TEST_F(ControlChecks, TheMeasureFollowsTheCallsServer) {
  // A server the session knows nothing of yet is taken to speak the default
  // set, as the control-record builder will take it.
  std::strcpy(control_.server, "elsewhere");
  // "elsewhere" has no server record, so its set is the one CharSetCode gives for an empty name.
  const TextMeasure measure = MeasureForCall(*session_, control_);
  EXPECT_EQ(measure.serverSet, platform::CharSetCode(""));
  // Back on "srv", the UTF-8 recorded in SetUp applies.
  Reset();
  EXPECT_EQ(MeasureForCall(*session_, control_).serverSet, platform::kCharSetUtf8);
}

}  // namespace
}  // namespace kq::checks
