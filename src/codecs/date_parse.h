// Reading dates and times written by people: an ordered list of pictures
// (the user's and the locale's first, then fixed ones) is tried against the
// text, with a plain number as the last resort. Every function reads the
// text only up to its NUL and changes nothing but its outputs.
#ifndef KQ_CODECS_DATE_PARSE_H
#define KQ_CODECS_DATE_PARSE_H

#include <cstddef>
#include <ctime>

#include "codecs/date_locale.h"
#include "kq/dates.h"
#include "platform/message_numbers.h"

namespace kq::codecs {

// The message of a date text that does not read.
inline constexpr int kDateNotRead = KQ_ERROR_DATE_NOT_READ;

// Matches one strftime picture against the text, filling the fields it
// reads into `time` on success (fields it does not read keep their value).
// Returns the position behind the matched text, or null. A text may fill
// only the beginning of a picture.
const char *MatchDateTimePicture(const DateTimeLocale &block, const char *text, const char *picture,
                                 std::tm *time);
// The same for a clock time only (hours, minutes, seconds, AM and PM).
const char *MatchTimeFormat(const DateTimeLocale &block, const char *text, const char *picture,
                            std::tm *time);

// The list of date-and-time pictures; true when one reads the whole text
// (or the text is digits only: seconds since 1970). `time` holds the local
// time read.
bool MatchDateTimePictures(const DateTimeLocale &block, const char *text, std::tm *time);
// The clock pictures; the position behind the match, or null.
const char *MatchClockPictures(const DateTimeLocale &block, const char *text, std::tm *time);
// A clock time alone, or digits as seconds whose clock in universal time is
// taken; the date fields of `time` become 0.
bool ParseClockText(const DateTimeLocale &block, const char *text, std::tm *time);

// One date picture against the text; `date` keeps what the text does not
// give. `*consumed` receives the bytes read.
bool ParseDatePicture(const DateTimeLocale &block, KQDateStruct *date, const char *picture,
                      const char *text, std::size_t *consumed, int pivotYear);
// The date pictures in order; the first that reads a valid date gives it.
bool ParseDateText(const DateTimeLocale &block, KQDateStruct *date, const char *text,
                   std::size_t *consumed, int pivotYear);

// The exported parsers' work on a given block.
bool ParseDateTime(const DateTimeLocale &block, const char *text, bool today, std::time_t *seconds,
                   bool *interval);
bool ParseTimeOfDay(const DateTimeLocale &block, const char *text, int *seconds);
int ParseJulianDate(const DateTimeLocale &block, int pivotYear, const char *text,
                    unsigned int *julianDay);

// The readers above over the process's locale (exported as
// KQParseDateTime, KQParseTimeOfDay and KQParseJulianDate).
KQBoolean ParseDateTime(const char *text, KQBoolean today, time_t *seconds, KQBoolean *interval);
KQBoolean ParseTimeOfDay(const char *text, int *seconds);
int ParseJulianDate(int pivotYear, const char *text, unsigned int *julianDay);

}  // namespace kq::codecs

#endif
