// Julian day numbers and the calendar beneath them: the proleptic Julian
// calendar up to 4 October 1582 (day 2299160), the Gregorian calendar from
// 15 October 1582 (day 2299161) on. Pure functions; no session, no locale.
#ifndef KQ_CODECS_JULIAN_DATE_H
#define KQ_CODECS_JULIAN_DATE_H

#include <cstdint>

#include "kq/dates.h"
#include "platform/message_numbers.h"

namespace kq::codecs {

inline constexpr int64_t kFirstJulianDay = 0;           // -4712-01-01
inline constexpr int64_t kLastJulianDay = 5373120;      // 9999-01-01
inline constexpr int64_t kFirstGregorianDay = 2299161;  // 1582-10-15
inline constexpr int kFirstYear = -4712;
inline constexpr int kLastYear = 9999;

// The message of a part code an operation does not take.
inline constexpr int kBadDatePart = KQ_ERROR_BAD_DATE_PART;

// The day number of a date (not validated; divisions truncate toward zero).
int64_t DateToJulianDay(int year, int month, int day);
inline int64_t DateToJulianDay(const KQDateStruct &date) {
  return DateToJulianDay(date.year, date.month, date.day);
}
KQDateStruct JulianDayToDate(int64_t julianDay);

// One leap-year rule for every caller: years before the switch follow the
// Julian rule (every fourth year, year 0 among them), later years the
// Gregorian one. The switch falls in October 1582, after February, so the
// year alone decides.
bool IsLeapYear(int year);

// Days of a month (index 0 for January to 11), by the rule above; 0 for an
// index out of range.
int DaysInMonth(int monthIndex, int year);

// Day of the year (1 for 1 January), counting February as its year has it.
int DayOfYear(const KQDateStruct &date);

// A day number kept within 0 to 5373120.
int64_t ClampJulianDate(int64_t julianDay);

// ISO 8601 week (week 1 holds the year's first Thursday) and weekday
// (1 Sunday to 7 Saturday) of a day number.
int GetIsoWeekNumber(int64_t julianDay);
int GetWeekday(int64_t julianDay);

// A two-digit year placed in the 100 years that end with `pivotYear`.
int ExpandTwoDigitYear(int twoDigitYear, int pivotYear);

// True for a date the calendar has, within years -4712 to 9999.
bool IsValidDate(const KQDateStruct &date);

// The date calls of kq/dates.h (exported as KQGetJulianDateDifference,
// KQAddToJulianDate, KQValidateDate, KQGetJulianDateName and
// KQGetJulianDatePart): a part other than those each names gives
// kBadDatePart.
int GetJulianDateDifference(int part, unsigned int first, unsigned int second, int *difference);
int AddToJulianDate(int part, int count, unsigned int julianDay, unsigned int *result);
KQBoolean ValidateDate(const KQDateStruct *date);
int GetJulianDateName(int part, unsigned int julianDay, char *name);
int GetJulianDatePart(int part, unsigned int julianDay, int *value);

}  // namespace kq::codecs

#endif
