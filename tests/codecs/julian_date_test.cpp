// Julian day numbers and calendar parts, against Python's datetime and the
// calendar's own succession of days.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "codecs/julian_date.h"
#include "kq/dates.h"
#include "support/python_runner.h"

namespace kq::codecs {
namespace {

// Compares only year, month and day, the three parts every expectation in these tests gives, so
// expected values can be written as three-field brace literals.
bool SameDate(const KQDateStruct &a, const KQDateStruct &b) {
  return a.year == b.year && a.month == b.month && a.day == b.day;
}

// Formats a date without zero padding, for failure messages only: {-4712, 1, 1} gives "-4712-1-1".
std::string Show(const KQDateStruct &date) {
  return std::to_string(date.year) + "-" + std::to_string(date.month) + "-" +
         std::to_string(date.day);
}

// Every day of the range follows the one before it in the calendar (the
// Julian calendar's months up to 4 October 1582, then 15 October), converts
// back to its number and is valid: one walk over all 5373121 days.
TEST(JulianDate, EveryDayFollowsTheOneBefore) {
  // Day 0 anchors the walk and must be 1 January of year -4712. Years count through 0, which
  // ValidDates shows to be a leap year.
  KQDateStruct previous = JulianDayToDate(0);
  ASSERT_TRUE(SameDate(previous, {-4712, 1, 1}));
  // Each day's expected date is built from the date of the day before. The first bad step
  // therefore fails with one message, instead of every later day failing too.
  for (int64_t day = 1; day <= kLastJulianDay; ++day) {
    const KQDateStruct date = JulianDayToDate(day);
    KQDateStruct expected = previous;
    // The one jump in the succession: the day numbered kFirstGregorianDay follows 4 October 1582
    // and must be 15 October. The ten dates in between are skipped.
    if (day == kFirstGregorianDay) {
      expected = {1582, 10, 15};
    } else if (previous.day < DaysInMonth(previous.month - 1, previous.year)) {
      // DaysInMonth takes a zero-based month, hence month - 1. It is given the year so February's
      // length follows that year's leap rule.
      ++expected.day;
    } else if (previous.month < 12) {
      expected = {previous.year, previous.month + 1, 1};
    } else {
      expected = {previous.year + 1, 1, 1};
    }
    // Three checks on every day: it is the calendar successor, DateToJulianDay maps it back to the
    // same number, and IsValidDate accepts it.
    if (!SameDate(date, expected) || DateToJulianDay(date) != day || !IsValidDate(date)) {
      ADD_FAILURE() << "day " << day << " is " << Show(date) << ", expected " << Show(expected);
      // Return at the first mismatch, because every later expected date is derived from this one.
      return;
    }
    previous = date;
  }
  // The walk ends on 1 January 9999, which ValidDates also treats as the last valid date.
  EXPECT_TRUE(SameDate(previous, {9999, 1, 1}));
}

// Dates from year 1 on against Python's (proleptic Gregorian) datetime:
// the date itself from the calendar switch on, the ISO week and the weekday
// everywhere. Every 11th day of the range, and every day near its edges.
TEST(JulianDate, AgreesWithPythonDatetime) {
  // Python maps day numbers to datetime ordinals by subtracting 1721425, so day 1721426 is 1
  // January of year 1. It samples every 11th day plus dense windows near year 1, the calendar
  // switch, day 2451545 (1 January 2000) and the range's end. Each record is 10 little-endian
  // bytes: uint32 day, int16 year, then month, day, ISO week and ISO weekday as one byte each.
  const std::string script = R"(
import datetime, struct, sys
first, switch, last = 1721426, 2299161, 5373120
days = set(range(first, last + 1, 11))
for start, end in ((first, first + 400), (switch - 10, switch + 800),
                   (2451545 - 400, 2451545 + 400), (last - 400, last)):
    days.update(range(start, end + 1))
out = bytearray()
for day in sorted(days):
    date = datetime.date.fromordinal(day - 1721425)
    iso = date.isocalendar()
    out += struct.pack('<IhBBBB', day, date.year, date.month, date.day, iso[1], iso[2])
sys.stdout.buffer.write(out)
)";
  std::string output;
  // The script's standard output arrives in output, and RunPython must return 0.
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, output), 0);
  constexpr size_t kRecord = 10;
  // (5373120 - 1721426) / 11 gives about 331973 sampled days. More than 300000 records shows the
  // script ran to the end.
  ASSERT_GT(output.size(), 300000 * kRecord);
  // A partial trailing record would misalign every read, so the size must be a whole number of
  // records.
  ASSERT_EQ(output.size() % kRecord, 0u);
  for (size_t offset = 0; offset < output.size(); offset += kRecord) {
    uint32_t day;
    int16_t year;
    // Records start at multiples of 10 bytes, so the day and year are copied out with memcpy
    // rather than read through typed pointers.
    std::memcpy(&day, output.data() + offset, 4);
    std::memcpy(&year, output.data() + offset + 4, 2);
    // Reads through unsigned char, so a byte is taken as 0..255 and never sign-extended.
    const auto byte = [&](size_t at) {
      return static_cast<int>(static_cast<unsigned char>(output[offset + at]));
    };
    const KQDateStruct gregorian{year, byte(6), byte(7)};
    const int isoWeek = byte(8);
    // Python numbers Monday 1 to Sunday 7, while the library starts weeks on Sunday. Sunday 7 % 7
    // + 1 = 1, Monday gives 2, Saturday 6 gives 7, which matches the Saturday check on 1 January
    // 2000 further down.
    const int weekday = byte(9) % 7 + 1;  // ISO Monday 1 .. Sunday 7 -> Sunday 1
    int part = 0;
    // Week and weekday depend only on the day number, so they are compared for every sampled day,
    // including days before the switch.
    ASSERT_EQ(KQGetJulianDatePart(KQ_DATEPART_WEEK, day, &part), 0);
    ASSERT_EQ(part, isoWeek) << "ISO week of day " << day;
    ASSERT_EQ(KQGetJulianDatePart(KQ_DATEPART_WDAY, day, &part), 0);
    ASSERT_EQ(part, weekday) << "weekday of day " << day;
    // Before the switch the library returns Julian-calendar dates, while Python's are proleptic
    // Gregorian, so calendar dates are compared only from the switch on.
    if (day >= kFirstGregorianDay) {
      ASSERT_TRUE(SameDate(JulianDayToDate(day), gregorian))
          << "day " << day << ": " << Show(JulianDayToDate(day)) << " vs " << Show(gregorian);
      ASSERT_EQ(DateToJulianDay(gregorian), day);
    }
  }
}

TEST(JulianDate, ConvertsThroughTheExportedCalls) {
  // The list starts with numItems 1 so the test can see a successful call reset it to 0.
  KQStatusList status{1, nullptr};
  unsigned int day = 0;
  const KQDateStruct millennium{2000, 1, 1};
  EXPECT_EQ(KQDateToJulianDate(nullptr, &millennium, &day, &status), 0);
  EXPECT_EQ(day, 2451545u);
  EXPECT_EQ(status.numItems, 0u);
  KQDateStruct date{};
  // 2299160 is the day before the switch (2299161 in the Python script) and comes back as the last
  // Julian-calendar date.
  EXPECT_EQ(KQJulianDateToDate(nullptr, 2299160, &date, &status), 0);
  EXPECT_TRUE(SameDate(date, {1582, 10, 4}));
  // Both exported calls answer KQ_RETURN_NO_STATUS_LIST when no status list is given.
  EXPECT_EQ(KQDateToJulianDate(nullptr, &millennium, &day, nullptr), KQ_RETURN_NO_STATUS_LIST);
  EXPECT_EQ(KQJulianDateToDate(nullptr, 0, &date, nullptr), KQ_RETURN_NO_STATUS_LIST);
}

TEST(JulianDate, ValidDates) {
  struct Case {
    KQDateStruct date;
    bool valid;
  };
  // 1500 is a leap year under the Julian rule, while 1700 and 1900 are not Gregorian leap years.
  // Year 0 is a leap year and -1 is not. 31 December -4713 precedes day 0 and 2 January 9999
  // follows the last day. 5 to 14 October 1582 do not exist, and month or day 0, month 13 and 31
  // April are refused.
  const Case cases[] = {
      {{1500, 2, 29}, true},    {{1700, 2, 29}, false},  {{1900, 2, 29}, false},
      {{2000, 2, 29}, true},    {{2023, 2, 29}, false},  {{-4712, 1, 1}, true},
      {{-4713, 12, 31}, false}, {{0, 2, 29}, true},      {{-1, 2, 29}, false},
      {{9999, 1, 1}, true},     {{9999, 1, 2}, false},   {{1582, 10, 4}, true},
      {{1582, 10, 5}, false},   {{1582, 10, 14}, false}, {{1582, 10, 15}, true},
      {{2024, 4, 31}, false},   {{2024, 13, 1}, false},  {{2024, 0, 1}, false},
      {{2024, 1, 0}, false},
  };
  for (const Case &c : cases) EXPECT_EQ(KQValidateDate(&c.date) != 0, c.valid) << Show(c.date);
  // A null date is reported as invalid rather than read.
  EXPECT_FALSE(KQValidateDate(nullptr));
}

TEST(JulianDate, AddsAndClamps) {
  struct Case {
    int part;
    int count;
    KQDateStruct from;
    KQDateStruct to;
  };
  // Day steps cross the October 1582 gap, and steps past either end of the range stay on the end
  // day. Month steps keep the day unless the target month is shorter, then take its last day: 31
  // January 2024 + 1 month gives 29 February. +14 months from November 2024 gives January 2026. A
  // year step from 29 February 2024 gives 1 March 2025. Weeks are 7 days, so 25 December 2024 + 2
  // weeks gives 8 January 2025. Counts of 20000 and -2147483647 clamp to the range's ends.
  const Case cases[] = {
      {KQ_DATEPART_DAY, 1, {1582, 10, 4}, {1582, 10, 15}},
      {KQ_DATEPART_DAY, 1, {9999, 1, 1}, {9999, 1, 1}},
      {KQ_DATEPART_DAY, -1, {-4712, 1, 1}, {-4712, 1, 1}},
      {KQ_DATEPART_MONTH, 1, {2024, 1, 31}, {2024, 2, 29}},
      {KQ_DATEPART_MONTH, 1, {2024, 1, 29}, {2024, 2, 29}},
      {KQ_DATEPART_MONTH, 1, {2023, 1, 31}, {2023, 2, 28}},
      {KQ_DATEPART_MONTH, -1, {2024, 3, 31}, {2024, 2, 29}},
      {KQ_DATEPART_MONTH, -1, {2024, 1, 15}, {2023, 12, 15}},
      {KQ_DATEPART_MONTH, 14, {2024, 11, 30}, {2026, 1, 30}},
      {KQ_DATEPART_MONTH, -25, {2024, 1, 31}, {2021, 12, 31}},
      {KQ_DATEPART_MONTH, 1, {1500, 1, 31}, {1500, 2, 29}},
      {KQ_DATEPART_YEAR, 1, {2024, 2, 29}, {2025, 3, 1}},
      {KQ_DATEPART_YEAR, 20000, {2024, 2, 1}, {9999, 1, 1}},
      {KQ_DATEPART_YEAR, -2147483647, {2024, 2, 1}, {-4712, 1, 1}},
      {KQ_DATEPART_WEEK, 2, {2024, 12, 25}, {2025, 1, 8}},
  };
  for (const Case &c : cases) {
    unsigned int day = 0;
    // Day numbers cross the exported call as unsigned int, and the result must be 0 for every
    // case.
    ASSERT_EQ(KQAddToJulianDate(c.part, c.count, static_cast<unsigned int>(DateToJulianDay(c.from)),
                                &day),
              0);
    EXPECT_TRUE(SameDate(JulianDayToDate(day), c.to))
        << Show(c.from) << " part " << c.part << " + " << c.count << " gave "
        << Show(JulianDayToDate(day));
  }
}

TEST(JulianDate, PartsNamesAndDifferences) {
  int value = 0;
  // Day 2451545 is 1 January 2000, a Saturday, so the Sunday-first weekday is 7.
  EXPECT_EQ(KQGetJulianDatePart(KQ_DATEPART_WDAY, 2451545, &value), 0);
  EXPECT_EQ(value, 7);  // a Saturday
  EXPECT_EQ(KQGetJulianDatePart(KQ_DATEPART_WEEK, 2451545, &value), 0);
  // ISO week 52: 1 January 2000 falls in the last ISO week of 1999.
  EXPECT_EQ(value, 52);
  EXPECT_EQ(KQGetJulianDatePart(KQ_DATEPART_YEAR, 0, &value), 0);
  EXPECT_EQ(value, -4712);
  // Part codes 0 and 6 are outside the accepted set and give kBadDatePart.
  EXPECT_EQ(KQGetJulianDatePart(6, 0, &value), kBadDatePart);
  EXPECT_EQ(KQGetJulianDatePart(0, 0, &value), kBadDatePart);

  // The difference is the second day minus the first: 2451535 - 2451545 = -10.
  EXPECT_EQ(KQGetJulianDateDifference(KQ_DATEPART_DAY, 2451545, 2451535, &value), 0);
  EXPECT_EQ(value, -10);
  // The days are 13 apart, which counts as 1 week one way and -1 the other, so partial weeks are
  // dropped toward zero.
  EXPECT_EQ(KQGetJulianDateDifference(KQ_DATEPART_WEEK, 2451545, 2451558, &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(KQGetJulianDateDifference(KQ_DATEPART_WEEK, 2451558, 2451545, &value), 0);
  EXPECT_EQ(value, -1);
  // Month differences are refused. Adding with part 5 gives kBadDatePart even with a null output
  // pointer.
  EXPECT_EQ(KQGetJulianDateDifference(KQ_DATEPART_MONTH, 0, 1, &value), kBadDatePart);
  EXPECT_EQ(KQAddToJulianDate(5, 1, 0, nullptr), kBadDatePart);

  // Without a session there is no catalogue: the English names.
  char name[256];
  EXPECT_EQ(KQGetJulianDateName(KQ_DATEPART_MONTH, 2451545, name), 0);
  EXPECT_STREQ(name, "January");
  EXPECT_EQ(KQGetJulianDateName(KQ_DATEPART_WDAY, 2451545, name), 0);
  EXPECT_STREQ(name, "Saturday");
  EXPECT_EQ(KQGetJulianDateName(KQ_DATEPART_WDAY, 2451546, name), 0);
  EXPECT_STREQ(name, "Sunday");
  // Only month and weekday have names. The day part is refused.
  EXPECT_EQ(KQGetJulianDateName(KQ_DATEPART_DAY, 2451545, name), kBadDatePart);
}

TEST(JulianDate, TwoDigitYearsFallBeforeThePivot) {
  // A two-digit year at or below the pivot's last two digits goes to the pivot's century, and one
  // above them to the century before: with pivot 2055, 55 gives 2055 and 56 gives 1956.
  EXPECT_EQ(ExpandTwoDigitYear(55, 2055), 2055);
  EXPECT_EQ(ExpandTwoDigitYear(56, 2055), 1956);
  EXPECT_EQ(ExpandTwoDigitYear(0, 2055), 2000);
  EXPECT_EQ(ExpandTwoDigitYear(99, 2099), 2099);
  EXPECT_EQ(ExpandTwoDigitYear(0, 2099), 2000);
}

}  // namespace
}  // namespace kq::codecs
