/*
 * Converts between calendar dates and Julian day numbers, and builds the date-part calls on that
 * conversion. DateToDay and JulianDayToDate go each way, choosing the Julian or Gregorian formula
 * by where the date or day falls relative to the October 1582 switch. The exported calls read a
 * day number into a date, work on its fields, and write back a clamped day number. Month and
 * weekday names come from the session's catalogue, with English names as the fallback, and no
 * state is kept between calls.
 */
#include "codecs/julian_date.h"

#include <algorithm>
#include <cstdio>

#include "kq/dates.h"
#include "session/core/session_texts.h"

namespace kq::codecs {
namespace {

constexpr int kMonthLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The first Gregorian date, and the last day of the Julian calendar.
constexpr KQDateStruct kSwitchStart{1582, 10, 5};
constexpr KQDateStruct kSwitchEnd{1582, 10, 14};

constexpr const char *kEnglishMonths[12] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
// Monday first, as the catalogue numbers them.
constexpr const char *kEnglishWeekdays[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                             "Friday", "Saturday", "Sunday"};
constexpr unsigned kNameSet = 2;
constexpr unsigned kMonthNameBase = 5114;    // + month 1 to 12
constexpr unsigned kWeekdayNameBase = 2781;  // + 0 Monday to 6 Sunday
constexpr size_t kNameSize = 256;

// Orders dates field by field, year first, giving -1, 0 or 1 as strcmp does.
int Compare(const KQDateStruct &a, const KQDateStruct &b) {
  if (a.year != b.year) return a.year < b.year ? -1 : 1;
  if (a.month != b.month) return a.month < b.month ? -1 : 1;
  if (a.day != b.day) return a.day < b.day ? -1 : 1;
  return 0;
}

// Counts days with the months shifted so that March is month 0, which puts the leap day last in
// the year. Example 2000-01-01: a=1, y=6799, m=10, giving 1+306+2481635+1699-67+16-32045 =
// 2451545. Dates before 5 October 1582 take the Julian branch, which has no century terms.
int64_t DateToDay(int64_t year, int64_t month, int64_t day) {
  const int64_t a = (14 - month) / 12;
  const int64_t y = year + 4800 - a;
  const int64_t m = month + 12 * a - 3;
  const bool julian =
      year < kSwitchStart.year ||
      (year == kSwitchStart.year &&
       Compare({static_cast<int>(year), static_cast<int>(month), static_cast<int>(day)},
               kSwitchStart) < 0);
  if (julian) return day + (153 * m + 2) / 5 + 365 * y + y / 4 - 32083;
  return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

// A year far outside the calendar saturates instead of overflowing; the
// caller clamps the day number anyway.
int SaturatedYear(int64_t year) {
  return static_cast<int>(std::clamp<int64_t>(year, -1000000000, 1000000000));
}

}  // namespace

int64_t DateToJulianDay(int year, int month, int day) {
  return DateToDay(year, month, day);
}

KQDateStruct JulianDayToDate(int64_t julianDay) {
  int64_t b = 0;
  // Days before the first Gregorian day skip the 400-year and 100-year step, so b stays 0. Example
  // 2451545: a=2483589, b=67, c=36465, d=99, e=306, m=10, giving year 6700+99-4800+1=2000, month
  // 1, day 1.
  int64_t c = julianDay + 32082;
  if (julianDay >= kFirstGregorianDay) {
    const int64_t a = julianDay + 32044;
    b = (4 * a + 3) / 146097;
    c = a - 146097 * b / 4;
  }
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  return KQDateStruct{static_cast<int>(100 * b + d - 4800 + m / 10),
                      static_cast<int>(m + 3 - 12 * (m / 10)),
                      static_cast<int>(e - (153 * m + 2) / 5 + 1)};
}

bool IsLeapYear(int year) {
  if (year <= kSwitchStart.year) return year % 4 == 0;
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int monthIndex, int year) {
  // An index outside 0 to 11 gives 0, so IsValidDate refuses every day of such a month.
  if (monthIndex < 0 || monthIndex > 11) return 0;
  return monthIndex == 1 && IsLeapYear(year) ? 29 : kMonthLengths[monthIndex];
}

int DayOfYear(const KQDateStruct &date) {
  int days = date.day;
  // Adds up the whole months before date.month; the bound of 12 stops a month above 12 from
  // reading past the table.
  for (int index = 0; index < date.month - 1 && index < 12; ++index)
    days += DaysInMonth(index, date.year);
  return days;
}

int64_t ClampJulianDate(int64_t julianDay) {
  return std::clamp(julianDay, kFirstJulianDay, kLastJulianDay);
}

int GetIsoWeekNumber(int64_t julianDay) {
  const int64_t d4 = ((julianDay - julianDay % 7 + 31741) % 146097 % 36524) % 1461;
  const int64_t leap = d4 / 1460;
  const int64_t d1 = (d4 - leap) % 365 + leap;
  return static_cast<int>(d1 / 7 + 1);
}

int GetWeekday(int64_t julianDay) {
  // Example: 2451545 % 7 is 5, and (5+8)%7+1 is 7, Saturday. Adding 8 keeps the sum positive when
  // the remainder is negative.
  return static_cast<int>((julianDay % 7 + 8) % 7 + 1);
}

int ExpandTwoDigitYear(int twoDigitYear, int pivotYear) {
  // With pivot 2029, 29 gives 2029, and 30 gives (2029-99)/100*100+30 = 1930.
  const int century = twoDigitYear <= pivotYear % 100 ? pivotYear / 100 : (pivotYear - 99) / 100;
  return century * 100 + twoDigitYear;
}

bool IsValidDate(const KQDateStruct &date) {
  if (date.year < kFirstYear || date.year > kLastYear) return false;
  if (date.month < 1 || date.month > 12 || date.day < 1) return false;
  if (date.day > DaysInMonth(date.month - 1, date.year)) return false;
  // Only 1 January of the last year is accepted, matching kLastJulianDay, and the days between the
  // two switch bounds are refused.
  if (date.year == kLastYear && (date.month != 1 || date.day != 1)) return false;
  return Compare(date, kSwitchStart) < 0 || Compare(date, kSwitchEnd) > 0;
}

namespace {

int64_t AddMonths(const KQDateStruct &date, int count) {
  // count/12 and count%12 truncate toward zero, so a negative count moves the month back and the
  // wrap below borrows a year. Example: 2020-01-31 plus 1 gives month 2, with the day cut from 31
  // to 29.
  int64_t year = date.year + count / 12;
  int month = date.month + count % 12;
  if (month > 12) {
    month -= 12;
    ++year;
  } else if (month < 1) {
    month += 12;
    --year;
  }
  const int yearInRange = SaturatedYear(year);
  const int day = std::min(date.day, DaysInMonth(month - 1, yearInRange));
  return DateToDay(yearInRange, month, day);
}

// snprintf cuts the text to kNameSize-1 bytes and always ends it with a NUL, so `name` must hold
// kNameSize bytes.
void CopyName(char *name, const char *text) {
  std::snprintf(name, kNameSize, "%s", text);
}

}  // namespace

int GetJulianDateDifference(int part, unsigned int first, unsigned int second, int *difference) {
  const int64_t days = static_cast<int64_t>(second) - static_cast<int64_t>(first);
  int64_t result = 0;
  switch (part) {
    case KQ_DATEPART_DAY:
      result = days;
      break;
    case KQ_DATEPART_WEEK:
      // Truncates toward zero, so 10 days back gives -1 week, not -2.
      result = days / 7;
      break;
    default:
      return kBadDatePart;
  }
  if (difference != nullptr) *difference = static_cast<int>(result);
  return 0;
}

int AddToJulianDate(int part, int count, unsigned int julianDay, unsigned int *result) {
  const KQDateStruct date = JulianDayToDate(julianDay);
  int64_t day = 0;
  switch (part) {
    case KQ_DATEPART_YEAR:
      // The day is not shortened here, so 29 February plus one year gives the day number of 1
      // March, because the formula carries the extra day forward.
      day = DateToJulianDay(SaturatedYear(int64_t{date.year} + count), date.month, date.day);
      break;
    case KQ_DATEPART_MONTH:
      day = AddMonths(date, count);
      break;
    case KQ_DATEPART_DAY:
      day = int64_t{julianDay} + count;
      break;
    case KQ_DATEPART_WEEK:
      day = int64_t{julianDay} + 7 * int64_t{count};
      break;
    default:
      return kBadDatePart;
  }
  // A result outside 0 to 5373120 is clamped before it is narrowed to unsigned.
  if (result != nullptr) *result = static_cast<unsigned int>(ClampJulianDate(day));
  return 0;
}

KQBoolean ValidateDate(const KQDateStruct *date) {
  return date != nullptr && IsValidDate(*date);
}

int GetJulianDateName(int part, unsigned int julianDay, char *name) {
  char catalogName[kMessageTextSize];
  const char *text = nullptr;
  switch (part) {
    case KQ_DATEPART_MONTH: {
      const int month = JulianDayToDate(julianDay).month;
      text = CopySessionCatalogText(kNameSet, kMonthNameBase + static_cast<unsigned>(month),
                                    catalogName);
      // A null from the catalogue falls back to the English name.
      if (text == nullptr) text = kEnglishMonths[month - 1];
      break;
    }
    case KQ_DATEPART_WDAY: {
      // Maps 1 Sunday to 7 Saturday onto 0 Monday to 6 Sunday: Sunday gives (1+5)%7 = 6, Monday
      // gives (2+5)%7 = 0.
      const unsigned fromMonday = static_cast<unsigned>((GetWeekday(julianDay) + 5) % 7);
      text = CopySessionCatalogText(kNameSet, kWeekdayNameBase + fromMonday, catalogName);
      if (text == nullptr) text = kEnglishWeekdays[fromMonday];
      break;
    }
    default:
      return kBadDatePart;
  }
  if (name != nullptr) CopyName(name, text);
  return 0;
}

int GetJulianDatePart(int part, unsigned int julianDay, int *value) {
  int result = 0;
  switch (part) {
    case KQ_DATEPART_YEAR:
      result = JulianDayToDate(julianDay).year;
      break;
    case KQ_DATEPART_MONTH:
      result = JulianDayToDate(julianDay).month;
      break;
    case KQ_DATEPART_DAY:
      result = JulianDayToDate(julianDay).day;
      break;
    case KQ_DATEPART_WEEK:
      result = GetIsoWeekNumber(julianDay);
      break;
    case KQ_DATEPART_WDAY:
      result = GetWeekday(julianDay);
      break;
    default:
      return kBadDatePart;
  }
  if (value != nullptr) *value = result;
  return 0;
}

}  // namespace kq::codecs
