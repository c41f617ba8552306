// The exported date calls that need no session (kq/dates.h): Julian days,
// and dates and times formatted and read in the pictures of the process's
// locale.
#include "codecs/date_format.h"
#include "codecs/date_parse.h"
#include "codecs/julian_date.h"
#include "kq/dates.h"

using namespace kq::codecs;

extern "C" {

// Each exported call in this block forwards its arguments and its result unchanged to the codec
// function of the same name and adds no checks of its own. What a null pointer or a bad part
// number does is left to that function.
KQ_API int KQGetJulianDateDifference(int part, unsigned int first, unsigned int second,
                                     int *difference) {
  return GetJulianDateDifference(part, first, second, difference);
}

KQ_API int KQAddToJulianDate(int part, int count, unsigned int julianDay, unsigned int *result) {
  return AddToJulianDate(part, count, julianDay, result);
}

KQ_API KQBoolean KQValidateDate(const KQDateStruct *date) {
  return ValidateDate(date);
}

KQ_API int KQGetJulianDateName(int part, unsigned int julianDay, char *name) {
  return GetJulianDateName(part, julianDay, name);
}

KQ_API int KQGetJulianDatePart(int part, unsigned int julianDay, int *value) {
  return GetJulianDatePart(part, julianDay, value);
}

// The three format calls share one shape: a caller buffer, its size in bytes, and the broken-down
// time to write into it.
KQ_API int KQFormatDate(char *buffer, int size, const struct tm *time) {
  return FormatDate(buffer, size, time);
}

KQ_API int KQFormatTime(char *buffer, int size, const struct tm *time) {
  return FormatTime(buffer, size, time);
}

KQ_API int KQFormatDateTime(char *buffer, int size, const struct tm *time) {
  return FormatDateTime(buffer, size, time);
}

KQ_API int KQFormatJulianDate(unsigned int julianDay, char *text) {
  return FormatJulianDate(julianDay, text);
}

// Both `today` and `interval` pass through as given, so what they mean rests with ParseDateTime
// alone.
KQ_API KQBoolean KQParseDateTime(const char *text, KQBoolean today, time_t *seconds,
                                 KQBoolean *interval) {
  return ParseDateTime(text, today, seconds, interval);
}

KQ_API KQBoolean KQParseTimeOfDay(const char *text, int *seconds) {
  return ParseTimeOfDay(text, seconds);
}

// `pivotYear` reaches ParseJulianDate unchanged; the wrapper neither checks it nor gives it a
// default.
KQ_API int KQParseJulianDate(int pivotYear, const char *text, unsigned int *julianDay) {
  return ParseJulianDate(pivotYear, text, julianDay);
}

}  // extern "C"
