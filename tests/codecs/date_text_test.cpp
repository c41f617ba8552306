// Date and time text: formatting and parsing in the "C" locale and in a
// German locale built for the tests, under TZ=UTC and TZ=Europe/Berlin, with
// the instants expected computed by Python's zoneinfo.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "codecs/date_format.h"
#include "codecs/date_locale.h"
#include "codecs/date_parse.h"
#include "codecs/julian_date.h"
#include "kq/dates.h"
#include "platform/config_store.h"
#include "support/python_runner.h"
#include "support/scoped_environment.h"

// The C library's newlocale keeps the LOCPATH list it splits (one small
// block per call with LOCPATH set); that is not the library's leak.
extern "C" const char *__lsan_default_suppressions() {
  // LeakSanitizer reads these rules; this one ignores blocks allocated under argz_add_sep.
  return "leak:argz_add_sep\n";
}

namespace kq::codecs {
namespace {

using test::ScopedEnvironment;

// UTC has no summer time and Europe/Berlin does, so each test that loops over both zones checks
// readings with and without an offset.
constexpr const char *kZones[] = {"UTC", "Europe/Berlin"};

// Seconds since 1970 of local wall-clock times in a zone, by Python. A time
// given as hour and minute only (year 0) means today in that zone.
std::vector<long long> PythonInstants(const char *zone,
                                      const std::vector<std::vector<int>> &times) {
  // The script defines at(), which turns a local wall-clock time in the zone into a Unix
  // timestamp; a year of 0 is replaced by today's date in that zone.
  std::string script =
      "import datetime, zoneinfo\n"
      "zone = zoneinfo.ZoneInfo('" +
      std::string(zone) +
      "')\n"
      "today = datetime.datetime.now(zone).date()\n"
      "def at(y, mo, d, h, mi, s):\n"
      "    if y == 0: y, mo, d = today.year, today.month, today.day\n"
      "    return int(datetime.datetime(y, mo, d, h, mi, s, tzinfo=zone).timestamp())\n";
  for (const std::vector<int> &time : times) {
    script += "print(at(";
    // Each time becomes one print line, e.g. {2024, 3, 12, 10, 30, 0} gives
    // print(at(2024,3,12,10,30,0)), so the output holds one integer per line in the order given.
    for (size_t index = 0; index < time.size(); ++index)
      script += (index ? "," : "") + std::to_string(time[index]);
    script += "))\n";
  }
  std::string output;
  EXPECT_EQ(test::RunPython(KQ_PYTHON, script, output), 0) << output;
  std::vector<long long> instants;
  // strtoll skips leading blanks; the loop stops when nothing more is read, and the callers' size
  // checks catch a short or failed run.
  for (const char *line = output.c_str(); *line != '\0';) {
    char *end = nullptr;
    instants.push_back(std::strtoll(line, &end, 10));
    if (end == line) break;
    // Steps over one newline so the next read starts on the next number; at the final newline this
    // lands on the terminator and ends the loop.
    line = end + (*end == '\n');
  }
  return instants;
}

// Every test runs in the "C" locale, with no picture variables and no
// user settings, unless it sets them.
class DateText : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place; KQCONFIG is pointed at a file in this new folder, so each
    // test's settings start from a fresh file.
    char folder[] = "/tmp/kq_dates_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    config_.Set((folder_ + "/kqapi.conf").c_str());
    // The environment members are constructed before SetUp runs, so the "C" block is built with
    // LC_ALL=C and no picture variables set.
    ASSERT_EQ(BuildDateTimeLocale("C", &c_), 0);
  }
  void TearDown() override {
    ReleaseDateTimeLocale(&c_);
    ReleaseDateTimeLocale(&german_);
    // Clears TZ and re-reads it, so the next test does not inherit this test's zone.
    UseZone(nullptr);
    std::remove((folder_ + "/kqapi.conf").c_str());
    rmdir(folder_.c_str());
  }

  void UseZone(const char *zone) {
    zone_.Set(zone);
    // The C library caches the zone, so changing TZ takes effect only after tzset.
    tzset();
  }

  // The German block; false (the test is skipped) when the test locale was
  // not built.
  bool BuildGerman() {
#ifdef KQ_TEST_LOCALE_DIR
    // LOCPATH points locale loading at the test locale folder only while the German block is
    // built.
    ScopedEnvironment path("LOCPATH", KQ_TEST_LOCALE_DIR);
    if (BuildDateTimeLocale("de_DE.UTF-8", &german_) != 0) return false;
    // The March name (index 2, counted from 0) confirms that the locale loaded is really the
    // German one.
    return std::strcmp(german_.fullMonths[2], "März") == 0;
#else
    return false;
#endif
  }

  std::string JulianText(const DateTimeLocale &block, int64_t day) {
    char text[64];
    FormatJulianDateText(block, day, text, sizeof text);
    return text;
  }

  ScopedEnvironment locale_{"LC_ALL", "C"};
  ScopedEnvironment dateTime_{"KQDATE", nullptr};
  ScopedEnvironment date_{"KQDATEONLY", nullptr};
  ScopedEnvironment time_{"KQTIMEONLY", nullptr};
  ScopedEnvironment config_{"KQCONFIG", nullptr};
  ScopedEnvironment zone_{"TZ", nullptr};
  std::string folder_;
  DateTimeLocale c_;
  DateTimeLocale german_;
};

// 2451545 is 1 January 2000 and 2454837 is Monday 5 January 2009; Julian day 0 is 1 January 4713
// BC, which shows the BC suffix.
TEST_F(DateText, JulianDaysFormatByTheShortDateSetting) {
  struct Case {
    const char *setting;
    int64_t day;
    const char *text;
  };
  const Case cases[] = {
      {"dd/MM/yyyy", 2451545, "01/01/2000"},
      {"d/M/yy", 2451545, "1/1/00"},
      {"dd/MM/yy", 2454837, "05/01/09"},
      {"dddd d MMMM yyyy", 2454837, "Monday 5 January 2009"},
      {"ddd, MMM d y", 2454837, "Mon, Jan 5 9"},
      {"yyyy-MM-dd", 0, "4713-01-01 BC"},
      {"dd.MM.", 0, "01.01."},
  };
  for (const Case &c : cases) {
    // Each case overwrites the same setting, so only that case's picture is in force while its day
    // is formatted.
    ASSERT_TRUE(platform::WriteConfigValue("sShortDate", c.setting));
    EXPECT_EQ(JulianText(c_, c.day), c.text) << c.setting;
  }
  // The date variable comes before the setting.
  date_.Set("yyyy-MM-dd");
  EXPECT_EQ(JulianText(c_, 0), "4713-01-01 BC");
  // 1721423 is 31 December 1 BC; %Y pads to width 4 with blanks, which gives "   1".
  EXPECT_EQ(JulianText(c_, 1721423), "   1-12-31 BC");  // %Y pads with blanks
  // With neither, the locale's own date picture.
  date_.Set(nullptr);
  ASSERT_TRUE(platform::RemoveConfigValue("sShortDate"));
  // With no variable and no setting, the "C" locale's own short date is used, e.g. 2451545 gives
  // "01/01/00".
  EXPECT_EQ(JulianText(c_, 2451545), "01/01/00");
}

// 2451604 is Tuesday 29 February 2000, day 60 of the year; %3j pads with blanks and %03j with
// zeros, %u and %w are both 2 for a Tuesday, %.1e drops the padding, and an unknown %q writes
// nothing.
TEST_F(DateText, JulianDayDirectives) {
  struct Case {
    const char *picture;
    int64_t day;
    const char *text;
  };
  const Case cases[] = {
      {"%D", 2451545, "01/01/00"},
      {"%x", 2454837, "01/05/2009"},
      {"", 2451545, ""},
      {"%A %a %B %b %h", 2451545, "Saturday Sat January Jan Jan"},
      {"%j|%3j|%03j|%u|%w|%e|%.1e|%%", 2451604, "60| 60|060|2|2|29|29|%"},  // Tue 2000-02-29
      {"%Y|%5Y|%05Y|%y", 2451545, "2000| 2000|02000|00"},
      {"%n%t%q", 2451545, "\n\t"},
      {"%y", 1721423, "01 BC"},
  };
  for (const Case &c : cases) {
    char text[64];
    FormatJulianDay(c_, c.day, c.picture, text, text + sizeof text);
    EXPECT_STREQ(text, c.text) << c.picture;
  }
  // A five-byte buffer holds four characters of "January" and the terminator.
  char small[5];
  FormatJulianDay(c_, 2451545, "%B", small, small + sizeof small);
  EXPECT_STREQ(small, "Janu");
}

// ParseFormatDirective returns the conversion character and reports how many bytes the directive
// spans, its width and its pad; "%010Y", for example, spans 5 bytes with width 10 and pad '0'.
TEST_F(DateText, DirectivesAndPictureConversion) {
  struct Case {
    const char *directive;
    int conversion;
    int length;
    int width;
    char pad;
  };
  const Case cases[] = {
      {"%d", 'd', 2, 2, '0'},     {"%e", 'e', 2, 2, '0'},   {"%Y", 'Y', 2, 4, ' '},
      {"%A", 'A', 2, 1, ' '},     {"%.1e", 'e', 4, 1, '0'}, {"% 3m", 'm', 4, 3, ' '},
      {"%010Y", 'Y', 5, 10, '0'}, {"%-Ey", 'y', 4, 2, '0'},
  };
  for (const Case &c : cases) {
    int length = 0, width = 0;
    char pad = 0;
    EXPECT_EQ(ParseFormatDirective(c.directive, &length, &width, &pad), c.conversion)
        << c.directive;
    EXPECT_EQ(length, c.length) << c.directive;
    EXPECT_EQ(width, c.width) << c.directive;
    EXPECT_EQ(pad, c.pad) << c.directive;
  }
  int length = 0;
  // Text without a leading '%', or a lone '%', gives 0; a non-ASCII character after the '%' gives
  // -1, and length 3 covers the '%' and the two bytes of "ä".
  EXPECT_EQ(ParseFormatDirective("d", &length, nullptr, nullptr), 0);
  EXPECT_EQ(ParseFormatDirective("%", &length, nullptr, nullptr), 0);
  EXPECT_EQ(ParseFormatDirective("%\xC3\xA4x", &length, nullptr, nullptr), -1);
  EXPECT_EQ(length, 3);

  char converted[kConvertedPictureSize];
  // Windows date pictures become directives: dd gives %02d, d gives %.1e, yyy gives %y%.1y, and
  // quoted text stays as it is.
  ConvertWindowsDatePicture(c_, converted, sizeof converted,
                            "dddd ddd dd d MMMM MMM MM M yyyy yyy yy y 'x'");
  EXPECT_STREQ(converted, "%A %a %02d %.1e %B %b %02m %.1m %Y %y%.1y %y %.1y 'x'");
  // Six bytes hold "%02d." and its terminator; the next directive does not fit whole, so the
  // conversion stops before it.
  ConvertWindowsDatePicture(c_, converted, 6, "dd.MM.yyyy");
  EXPECT_STREQ(converted, "%02d.");
}

// 2460382 is Tuesday 12 March 2024.
TEST_F(DateText, GermanNamesAndWholeCharacters) {
  if (!BuildGerman()) GTEST_SKIP() << "the German test locale was not built";
  char text[64];
  FormatJulianDay(german_, 2460382, "%A, %d. %B %Y (%a %b)", text, text + sizeof text);
  EXPECT_STREQ(text, "Dienstag, 12. März 2024 (Di Mär)");
  // "Mä" needs three bytes: with room for two, the 'ä' is not split.
  char small[3];
  FormatJulianDay(german_, 2460382, "%B", small, small + sizeof small);
  EXPECT_STREQ(small, "M");
  // monthFirst follows the order of day and month in the locale's date-and-time picture, shown
  // beside each check.
  EXPECT_FALSE(german_.monthFirst);  // "%a %d %b %Y %T %Z"
  EXPECT_TRUE(c_.monthFirst);        // "%a %b %e %H:%M:%S %Y"
  EXPECT_EQ(JulianText(german_, 2460382), "12.03.2024");
}

TEST_F(DateText, DateTimeVariableSetsTheDayMonthOrder) {
  // A day-first KQDATE overrides the "C" locale's month-first order, and both %D and %x then put
  // the day first.
  dateTime_.Set("%d/%m/%Y");
  DateTimeLocale block;
  ASSERT_EQ(BuildDateTimeLocale("C", &block), 0);
  EXPECT_FALSE(block.monthFirst);
  char text[16];
  FormatJulianDay(block, 2451545, "%D", text, text + sizeof text);
  EXPECT_STREQ(text, "01/01/00");
  FormatJulianDay(block, 2454837, "%x", text, text + sizeof text);
  EXPECT_STREQ(text, "05/01/2009");
  ReleaseDateTimeLocale(&block);
}

TEST_F(DateText, ExportedFormattersOfBrokenDownTimes) {
  std::tm time{};
  // tm_wday is set by hand because nothing here calls mktime to fill it in.
  time.tm_year = 124;  // 2024-03-12, a Tuesday, 22:05:09
  time.tm_mon = 2;
  time.tm_mday = 12;
  time.tm_wday = 2;
  time.tm_hour = 22;
  time.tm_min = 5;
  time.tm_sec = 9;
  char text[64] = "x";

  // A null time gives 0 and an empty text.
  EXPECT_EQ(KQFormatDate(text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "");
  // The count includes the terminator: "03/12/24" is 8 characters, so the call returns 9.
  EXPECT_EQ(KQFormatDate(text, sizeof text, &time), 9);  // the locale's %m/%d/%y
  EXPECT_STREQ(text, "03/12/24");
  date_.Set("dddd, d MMMM yyyy 'd' g");
  // The quoted 'd' stays a literal and g gives the era; 29 characters plus the terminator make 30.
  EXPECT_EQ(KQFormatDate(text, sizeof text, &time), 30);
  EXPECT_STREQ(text, "Tuesday, 12 March 2024 d A.D.");
  // Ten bytes cannot hold the text, so the call returns 0 and leaves the text empty.
  EXPECT_EQ(KQFormatDate(text, 10, &time), 0);
  EXPECT_STREQ(text, "");
  // With no buffer, the call returns the size the text needs.
  EXPECT_EQ(KQFormatDate(nullptr, 0, &time), 30);

  EXPECT_EQ(KQFormatTime(text, sizeof text, &time), 9);
  EXPECT_STREQ(text, "22:05:09");
  ASSERT_TRUE(platform::WriteConfigValue("sTimeFormat", "H:mm"));
  EXPECT_EQ(KQFormatTime(text, sizeof text, &time), 6);
  EXPECT_STREQ(text, "22:05");
  time_.Set("hh:mm:ss tt|h t");
  // hh is the 12-hour hour, tt gives "PM" and t only its first letter; the 16 characters plus the
  // terminator make 17.
  EXPECT_EQ(KQFormatTime(text, sizeof text, &time), 17);
  EXPECT_STREQ(text, "10:05:09 PM|10 P");

  // Without the date-and-time variable: the locale's date, a blank, the time
  // by the time setting; the date and time variables are not consulted.
  EXPECT_EQ(KQFormatDateTime(text, sizeof text, &time), 6);
  EXPECT_STREQ(text, "03/12/24 22:05");
  // With ten bytes, only the date and its terminator fit, and the time is left out.
  EXPECT_EQ(KQFormatDateTime(text, 10, &time), 9);
  EXPECT_STREQ(text, "03/12/24");
  // KQDATE takes strftime directives, unlike the Windows-style pictures of KQDATEONLY and
  // KQTIMEONLY.
  dateTime_.Set("%Y-%m-%d %H:%M");
  EXPECT_EQ(KQFormatDateTime(text, sizeof text, &time), 16);
  EXPECT_STREQ(text, "2024-03-12 22:05");
  EXPECT_EQ(KQFormatDateTime(text, sizeof text, nullptr), 0);
  EXPECT_STREQ(text, "");

  char julian[31];
  // KQFormatJulianDate takes no size, so the buffer is 31 bytes, as the catalogue tests also use.
  ASSERT_TRUE(platform::WriteConfigValue("sShortDate", "dd/MM/yyyy"));
  date_.Set(nullptr);
  EXPECT_EQ(KQFormatJulianDate(2451545, julian), 0);
  EXPECT_STREQ(julian, "01/01/2000");
}

// Each text is read as a local time in the zone under test: "07/01/2024" is read month first as 1
// July, a 13 with PM stays 13:00, a leading weekday name is passed over, and "24/07/15" is read as
// 15 July 2024.
TEST_F(DateText, ParsesDateTimesAsPythonCountsThem) {
  struct Case {
    const char *text;
    std::vector<int> local;  // year 0: today
  };
  const Case cases[] = {
      {"03/12/2024 10:30:00", {2024, 3, 12, 10, 30, 0}},
      {"07/01/2024 12:00:00", {2024, 7, 1, 12, 0, 0}},  // summer time in Berlin
      {"Mar 12 2024 10:30 PM", {2024, 3, 12, 22, 30, 0}},
      {"Jul 4, 2024 12:15:00 AM", {2024, 7, 4, 0, 15, 0}},
      {"12 Mar 2024 13:00 PM", {2024, 3, 12, 13, 0, 0}},
      {"Monday, 03/11/2024 10:00:00", {2024, 3, 11, 10, 0, 0}},
      {"Wed Jan 3 04:05:06 2024", {2024, 1, 3, 4, 5, 6}},
      {"24/07/15 08:09:10", {2024, 7, 15, 8, 9, 10}},
  };
  for (const char *zone : kZones) {
    SCOPED_TRACE(zone);
    UseZone(zone);
    std::vector<std::vector<int>> times;
    for (const Case &c : cases) times.push_back(c.local);
    const std::vector<long long> expected = PythonInstants(zone, times);
    ASSERT_EQ(expected.size(), times.size());
    for (size_t index = 0; index < times.size(); ++index) {
      // Both outputs start at values the parser must overwrite.
      std::time_t seconds = -1;
      bool interval = true;
      EXPECT_TRUE(ParseDateTime(c_, cases[index].text, true, &seconds, &interval))
          << cases[index].text;
      EXPECT_EQ(seconds, expected[index]) << cases[index].text;
      EXPECT_FALSE(interval);
    }
  }
}

TEST_F(DateText, ClockTimesIntervalsAndPlainSeconds) {
  for (const char *zone : kZones) {
    SCOPED_TRACE(zone);
    UseZone(zone);
    const std::vector<long long> today =
        PythonInstants(zone, {{0, 0, 0, 1, 30, 0}, {0, 0, 0, 22, 30, 0}, {0, 0, 0, 0, 0, 0}});
    ASSERT_EQ(today.size(), 3u);
    std::time_t seconds = 0;
    bool interval = false;
    // With the third argument true, a bare clock time is an instant today in the zone; with false,
    // it is a duration and interval is set.
    EXPECT_TRUE(ParseDateTime(c_, "1:30", true, &seconds, &interval));
    EXPECT_EQ(seconds, today[0]);
    EXPECT_FALSE(interval);
    EXPECT_TRUE(ParseDateTime(c_, "10:30 PM ", true, &seconds, &interval));
    EXPECT_EQ(seconds, today[1]);
    EXPECT_TRUE(ParseDateTime(c_, "1:30", false, &seconds, &interval));
    // 1:30 as a duration is 1*3600 + 30*60 = 5400 seconds.
    EXPECT_EQ(seconds, 5400);
    EXPECT_TRUE(interval);
    EXPECT_TRUE(ParseDateTime(c_, " 2:00:05\t", false, &seconds, &interval));
    // Leading and trailing blanks are ignored: 2*3600 + 5 = 7205.
    EXPECT_EQ(seconds, 7205);
    EXPECT_FALSE(ParseDateTime(c_, "1:30 x", false, &seconds, &interval));
    EXPECT_FALSE(ParseDateTime(c_, "1:", false, &seconds, &interval));
    // An hour of 13 is not read with AM, though the same text with PM is read.
    EXPECT_FALSE(ParseDateTime(c_, "12 Mar 2024 13:00 AM", true, &seconds, &interval));
    // A bare number is taken as seconds since 1970, whatever the zone.
    EXPECT_TRUE(ParseDateTime(c_, "1700000000", false, &seconds, &interval));
    EXPECT_EQ(seconds, 1700000000);
    EXPECT_FALSE(interval);
    EXPECT_TRUE(ParseDateTime(c_, "1720000000", false, &seconds, &interval));
    EXPECT_EQ(seconds, 1720000000);  // a summer instant in Berlin
    // An empty text is read and gives 0.
    EXPECT_TRUE(ParseDateTime(c_, "", false, &seconds, &interval));
    EXPECT_EQ(seconds, 0);

    // A month name and a day: this year, at midnight.
    std::tm now{};
    const std::time_t current = std::time(nullptr);
    // The current year in the zone under test is the year that "Mar 12" takes.
    localtime_r(&current, &now);
    const std::vector<long long> march =
        PythonInstants(zone, {{now.tm_year + 1900, 3, 12, 0, 0, 0}});
    ASSERT_EQ(march.size(), 1u);
    EXPECT_TRUE(ParseDateTime(c_, "Mar 12", false, &seconds, &interval));
    EXPECT_EQ(seconds, march[0]);
  }
}

TEST_F(DateText, TimesOfDay) {
  struct Case {
    const char *text;
    bool read;
    int seconds;
  };
  // "90000" is more than a day and comes back as 86399; "10:30 PM" is 22*3600 + 30*60 = 81000;
  // "12:15 AM" is 900; "7:08:09" is 25200 + 480 + 9 = 25689.
  const Case cases[] = {
      {"90000", true, 86399}, {"3600", true, 3600},      {"25:00", false, 0},
      {"", true, 0},          {"10:30 PM", true, 81000}, {"12:15 AM", true, 900},
      {"13:00 AM", false, 0}, {"7:08:09", true, 25689},  {"23:59", true, 86340},
      {"noon", false, 0},     {"10:30 PM x", false, 0},
  };
  for (const char *zone : kZones) {
    UseZone(zone);
    for (const Case &c : cases) {
      // Starts at -1 so the checks show that a failed read writes 0.
      int seconds = -1;
      EXPECT_EQ(ParseTimeOfDay(c_, c.text, &seconds), c.read) << zone << " " << c.text;
      EXPECT_EQ(seconds, c.seconds) << zone << " " << c.text;
    }
  }
}

TEST_F(DateText, JulianDatesFromText) {
  struct Case {
    int pivot;
    const char *text;
    int result;
    KQDateStruct date;
  };
  // With pivot 2055, "55" reads as 2055 and "56" as 1956; BC years count 1 BC as 0, so 1044 BC is
  // -1043, and "44 B.C." first becomes 2044 by the pivot and then -2043; 2023 has no 29 February.
  const Case cases[] = {
      {2055, "2020-03-12", 0, {2020, 3, 12}},
      {2055, "03/12/55", 0, {2055, 3, 12}},
      {2055, "03/12/56", 0, {1956, 3, 12}},
      {2055, "Mar 12", 0, {0, 3, 12}},
      {2055, "Mar 15 1044 BC", 0, {-1043, 3, 15}},
      {2055, "Mar 15 44 B.C.", 0, {-2043, 3, 15}},
      {2055, "Tuesday, March 12, 2024", 0, {2024, 3, 12}},
      {2055, "12 Mar 2024", 0, {2024, 3, 12}},
      {2055, "Sometime Mar 12 2024", 0, {2024, 3, 12}},
      {2055, "02/29/2023", kDateNotRead, {}},
  };
  for (const Case &c : cases) {
    unsigned int day = 1;
    EXPECT_EQ(ParseJulianDate(c_, c.pivot, c.text, &day), c.result) << c.text;
    if (c.result == 0) {
      EXPECT_EQ(day, DateToJulianDay(c.date)) << c.text;
    }
  }
  unsigned int day = 1;
  // A text of digits alone is the Julian day itself; trailing blanks are allowed and a trailing
  // letter is not.
  EXPECT_EQ(ParseJulianDate(c_, 2055, "2451545 \t\r\n", &day), 0);
  EXPECT_EQ(day, 2451545u);
  EXPECT_EQ(ParseJulianDate(c_, 2055, "", &day), kDateNotRead);
  EXPECT_EQ(ParseJulianDate(c_, 2055, "2451545x", &day), kDateNotRead);
  // A null text is read as day 0 with result 0, while an empty text is not read.
  EXPECT_EQ(ParseJulianDate(c_, 2055, nullptr, &day), 0);
  EXPECT_EQ(day, 0u);

  // A day-first date picture makes "31/12/1999" readable; the same text read month first has no
  // month 31.
  date_.Set("dd/MM/yyyy");
  EXPECT_EQ(ParseJulianDate(c_, 2055, "31/12/1999", &day), 0);
  EXPECT_EQ(day, DateToJulianDay(1999, 12, 31));
}

TEST_F(DateText, GermanTextsParse) {
  if (!BuildGerman()) GTEST_SKIP() << "the German test locale was not built";
  unsigned int day = 0;
  EXPECT_EQ(ParseJulianDate(german_, 2055, "12.03.2024", &day), 0);
  EXPECT_EQ(day, DateToJulianDay(2024, 3, 12));
  // The full month name with its "ä" is matched, not only the numeric form.
  EXPECT_EQ(ParseJulianDate(german_, 2055, "12. März 2024", &day), 0);
  EXPECT_EQ(day, DateToJulianDay(2024, 3, 12));
  for (const char *zone : kZones) {
    SCOPED_TRACE(zone);
    UseZone(zone);
    const std::vector<long long> expected =
        PythonInstants(zone, {{2024, 3, 12, 10, 30, 0}, {2024, 7, 1, 12, 0, 0}});
    ASSERT_EQ(expected.size(), 2u);
    std::time_t seconds = 0;
    bool interval = false;
    EXPECT_TRUE(ParseDateTime(german_, "12.03.2024 10:30:00", false, &seconds, &interval));
    EXPECT_EQ(seconds, expected[0]);
    EXPECT_TRUE(ParseDateTime(german_, "Mo 01.07.2024 12:00:00", false, &seconds, &interval));
    EXPECT_EQ(seconds, expected[1]);
    // The German locale has no AM and PM words: they never match.
    int clock = 0;
    // With no AM or PM words, 12:15 is read as a 24-hour time: 12*3600 + 15*60.
    EXPECT_TRUE(ParseTimeOfDay(german_, "12:15", &clock));
    EXPECT_EQ(clock, 12 * 3600 + 15 * 60);
  }
}

TEST_F(DateText, ExportedParsersUseTheProcessBlock) {
  UseZone("UTC");
  std::time_t seconds = 0;
  KQBoolean interval = 1;
  // These exported parsers take no block and use the process's own one.
  EXPECT_TRUE(KQParseDateTime("1700000000", 0, &seconds, &interval));
  EXPECT_EQ(seconds, 1700000000);
  EXPECT_EQ(interval, 0);
  EXPECT_FALSE(KQParseDateTime(nullptr, 0, &seconds, &interval));
  int clock = 0;
  EXPECT_TRUE(KQParseTimeOfDay("10:30 PM", &clock));
  EXPECT_EQ(clock, 81000);
  unsigned int day = 0;
  EXPECT_EQ(KQParseJulianDate(-1, "2020-03-12", &day), 0);
  // 2458921 is 12 March 2020.
  EXPECT_EQ(day, 2458921u);
  EXPECT_EQ(KQParseJulianDate(2055, "not a date", &day), kDateNotRead);
  // The process's pivot is this year + 29.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The pivot is the local current year plus 29.
  EXPECT_EQ(ProcessDateTimeLocale()->pivotYear, local.tm_year + 1900 + 29);
}

}  // namespace
}  // namespace kq::codecs
