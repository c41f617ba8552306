/* Julian day numbers, calendar parts, and date and time text.
 *
 * Date values (data type 13) are Julian day numbers: day 0 is 1 January 4713
 * BC of the proleptic Julian calendar; the count runs on through the
 * calendar switch of October 1582 (4 October is followed by 15 October) into
 * the Gregorian calendar, up to day 5373120, 1 January 9999. Years are
 * astronomical: year 0 is 1 BC, year -1 is 2 BC.
 *
 * None of these calls needs a server. The texts and names follow the
 * process's locale (LC_TIME, read once, on first use) and the pictures of
 * the environment variables KQDATE (a strftime picture), KQDATEONLY and
 * KQTIMEONLY (pictures of the dd/MM/yyyy and HH:mm:ss kind), read on every
 * call. */
#ifndef KQ_DATES_H
#define KQ_DATES_H

#include <time.h>

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"

KQ_BEGIN_DECLS

typedef struct KQDateStruct {
  int year; /* astronomical: 0 is 1 BC */
  int month;
  int day;
} KQDateStruct;

/* Part codes of the Julian date calls. */
#define KQ_DATEPART_YEAR 1
#define KQ_DATEPART_MONTH 2
#define KQ_DATEPART_DAY 3
#define KQ_DATEPART_WEEK 4
#define KQ_DATEPART_WDAY 5

/* Neither validates the date (see KQValidateDate); the control record is
 * not used. Return 4 without a status list, else empty it and return 0. */
KQ_API int KQDateToJulianDate(KQControlStruct *control, const KQDateStruct *date,
                              unsigned int *julianDay, KQStatusList *status);
KQ_API int KQJulianDateToDate(KQControlStruct *control, unsigned int julianDay, KQDateStruct *date,
                              KQStatusList *status);

/* Part 3: second - first in days; part 4: in whole weeks. Returns 0, or
 * 8956 for another part. */
KQ_API int KQGetJulianDateDifference(int part, unsigned int first, unsigned int second,
                                     int *difference);
/* Adds count years, months (the day kept within the new month), days or
 * weeks (parts 1 to 4); the result stays within days 0 to 5373120. Returns 0,
 * or 8956 for another part. */
KQ_API int KQAddToJulianDate(int part, int count, unsigned int julianDay, unsigned int *result);
/* True for a date of years -4712 to 9999 (of 9999 only 1 January) that the
 * calendar has (not 5 to 14 October 1582). */
KQ_API KQBoolean KQValidateDate(const KQDateStruct *date);
/* The month (part 2) or weekday (part 5) name into `name`, which holds 256
 * bytes: the catalogue's text, else the English name. 8956 for another part. */
KQ_API int KQGetJulianDateName(int part, unsigned int julianDay, char *name);
/* Year, month, day, ISO 8601 week or weekday (1 Sunday to 7 Saturday).
 * Returns 0, or 8956 for a part outside 1 to 5. */
KQ_API int KQGetJulianDatePart(int part, unsigned int julianDay, int *value);

/* Formatting. KQFormatDate and KQFormatTime use the picture of KQDATEONLY
 * or KQTIMEONLY (else the user's short-date or time setting, else the
 * locale's format) and return the number of bytes written with the
 * terminating NUL, 0 when the text does not fit, or the size needed when
 * `size` is 0. KQFormatDateTime uses KQDATE as a strftime picture and
 * returns strftime's count, else writes the date, a blank and the time. A
 * NULL time gives an empty text and 0. All three return 300 when the locale
 * data cannot be set up. */
KQ_API int KQFormatDate(char *buffer, int size, const struct tm *time);
KQ_API int KQFormatTime(char *buffer, int size, const struct tm *time);
KQ_API int KQFormatDateTime(char *buffer, int size, const struct tm *time);
/* The date text of a day number into `text` of 31 bytes (at most 30
 * characters); years at or before 0 are written as BC years. Returns 0, or
 * 300 when the locale data cannot be set up. */
KQ_API int KQFormatJulianDate(unsigned int julianDay, char *text);

/* Parsing. A date and time into seconds since 1970; with `today` set, a
 * clock time alone is a time of today, else it is an interval (hours,
 * minutes, seconds) and `*interval` is set. A time of day into seconds since
 * midnight. Both return true when the text was read. */
KQ_API KQBoolean KQParseDateTime(const char *text, KQBoolean today, time_t *seconds,
                                 KQBoolean *interval);
KQ_API KQBoolean KQParseTimeOfDay(const char *text, int *seconds);
/* A date into a day number; two-digit years are expanded into the 100 years
 * ending with `pivotYear` (-1: the current year + 29). A text of digits is
 * the day number itself. Returns 0, 8958 when nothing reads, or 300 when
 * the locale data cannot be set up; a NULL text gives 0 and day 0. */
KQ_API int KQParseJulianDate(int pivotYear, const char *text, unsigned int *julianDay);

KQ_END_DECLS

#endif
