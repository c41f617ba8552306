// The picture variables inside a session whose message catalogue names
// them (set 255, as the built catalogue does): each variable is read under
// its own name by the calls that use it.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>

#include "codec_session_fixture.h"
#include "codecs/date_locale.h"
#include "kq/codecs.h"
#include "kq/dates.h"
#include "support/scoped_environment.h"

namespace kq::test {
namespace {

constexpr unsigned kJanuaryFirst2000 = 2451545;

// Builds a broken-down time for 1 January 2000 at the given hour and minute: tm_year counts from
// 1900, so 100 is 2000, and tm_mon, tm_sec and tm_wday stay zero, which gives January, second 0
// and weekday 0.
std::tm NewYear2000At(int hour, int minute) {
  std::tm time{};
  time.tm_year = 100;
  time.tm_mday = 1;
  time.tm_hour = hour;
  time.tm_min = minute;
  return time;
}

// 1 January 2000, 13:45, formatted by one of the exported formatters.
std::string FormattedNewYear(int (*format)(char *, int, const struct tm *)) {
  // The formatter must report a positive count; only then is the buffer read back as a terminated
  // string.
  char text[64];
  const std::tm time = NewYear2000At(13, 45);
  EXPECT_GT(format(text, sizeof text, &time), 0);
  return text;
}

// Each test gets the built catalogue copied into the session folder as quillon.cat, with the
// locale fixed to "C", the zone to UTC and all three picture variables unset, so a picture appears
// only where a test sets one.
class DateCatalogue : public CodecSession {
 protected:
  void SetUp() override {
    // The base setup runs before the copy, which writes into folder_; overwrite_existing keeps the
    // copy from throwing when a catalogue is already there.
    CodecSession::SetUp();
    std::filesystem::copy_file(KQ_BUILT_CATALOG, folder_ / "quillon.cat",
                               std::filesystem::copy_options::overwrite_existing);
  }

  ScopedEnvironment locale_{"LC_ALL", "C"};
  ScopedEnvironment zone_{"TZ", "UTC"};
  ScopedEnvironment dateTime_{"KQDATE", nullptr};
  ScopedEnvironment date_{"KQDATEONLY", nullptr};
  ScopedEnvironment time_{"KQTIMEONLY", nullptr};
};

// The names a block built inside the session keeps are the three the
// catalogue gives, each its own.
TEST_F(DateCatalogue, ABlockBuiltInASessionKeepsEachVariableName) {
  codecs::DateTimeLocale block;
  ASSERT_EQ(codecs::BuildDateTimeLocale("C", &block), 0);
  EXPECT_STREQ(block.dateTimeVariable, "KQDATE");
  EXPECT_STREQ(block.dateVariable, "KQDATEONLY");
  EXPECT_STREQ(block.timeVariable, "KQTIMEONLY");
  codecs::ReleaseDateTimeLocale(&block);
}

TEST_F(DateCatalogue, EachVariableSetAloneIsReadByItsCalls) {
  // TZ was set to UTC by a fixture member, and tzset makes the C library read it before any
  // conversion here.
  tzset();
  struct Case {
    const char *variable;
    const char *call;
    const char *picture;
    std::function<std::string()> run;
    std::string expected;
  };
  // Each picture differs from what the "C" locale gives unaided, so a case's expected text comes
  // out only if its call reads that one variable.
  const Case cases[] = {
      {"KQDATEONLY", "KQFormatJulianDate", "yyyy-MM-dd",
       [] {
         char text[31];
         EXPECT_EQ(KQFormatJulianDate(kJanuaryFirst2000, text), 0);
         return std::string(text);
       },
       "2000-01-01"},
      {"KQDATEONLY", "KQFormatDate", "yyyy-MM-dd", [] { return FormattedNewYear(KQFormatDate); },
       "2000-01-01"},
      // Day first: without the picture the text reads as the 1st of February.
      {"KQDATEONLY", "KQParseJulianDate", "dd/MM/yyyy",
       [] {
         unsigned day = 0;
         // Read day first, "02/01/2000" is 2 January, one day after kJanuaryFirst2000, so the day
         // expected is 2451546.
         EXPECT_EQ(KQParseJulianDate(-1, "02/01/2000", &day), 0);
         return std::to_string(day);
       },
       std::to_string(kJanuaryFirst2000 + 1)},
      {"KQTIMEONLY", "KQFormatTime", "HH.mm", [] { return FormattedNewYear(KQFormatTime); },
       "13.45"},
      {"KQDATE", "KQFormatDateTime", "%Y|%m|%d %H.%M",
       [] { return FormattedNewYear(KQFormatDateTime); }, "2000|01|01 13.45"},
      {"KQDATE", "KQParseDateTime", "%Y|%m|%d %H.%M",
       [] {
         std::time_t seconds = 0;
         KQBoolean interval = 0;
         EXPECT_TRUE(KQParseDateTime("2000|01|02 13.45", 0, &seconds, &interval));
         // 946684800 is midnight of 1 January 2000 in UTC; one day (86400) plus 13:45 (49500)
         // gives 946820700 for "2000|01|02 13.45".
         return std::to_string(seconds);
       },
       std::to_string(946684800 + 86400 + 13 * 3600 + 45 * 60)},
  };
  for (const Case &c : cases) {
    // The variable is set only for this iteration, so the case after it starts with it unset
    // again.
    ScopedEnvironment picture(c.variable, c.picture);
    EXPECT_EQ(c.run(), c.expected) << c.variable << " " << c.call;
  }
}

TEST_F(DateCatalogue, DateKeywordIsTodayInTheDatePicture) {
  tzset();
  date_.Set("yyyy-MM-dd");
  auto today = [] {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // gmtime_r gives the UTC date, which is the local date here because the fixture sets TZ to
    // UTC.
    gmtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return "on " + std::string(text);
  };
  // The date is taken before and after the expansion, so a run that crosses midnight still matches
  // one of the two.
  const std::string before = today();
  char work[256];
  unsigned dataType = KQ_DATA_TYPE_CHAR;
  char *allocated = nullptr;
  int cell = 0;
  const char *expanded = KQExpandKeywords(&control_, work, "on $DATE$", &dataType, nullptr, nullptr,
                                          KQ_EXPAND_KEYWORD_VALUES, &allocated, &cell);
  const std::string after = today();
  ASSERT_NE(expanded, nullptr);
  // The expansion is expected to leave the cell value it reports at zero.
  EXPECT_EQ(cell, 0);
  EXPECT_TRUE(expanded == before || expanded == after) << expanded;
  // Releases whatever buffer the expansion handed back through allocated.
  KQFree(allocated);
}

}  // namespace
}  // namespace kq::test
