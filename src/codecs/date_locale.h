// The date and time locale block: the day and month names, the AM and PM
// words, the names of the three picture variables, the day-month order and
// the two-digit-year pivot that formatting and parsing share.
//
// The process's block is built once, on first use, under the date-locale
// lock, and read without a lock afterwards; it is never released. Tests
// build blocks of other locales with BuildDateTimeLocale and release them.
#ifndef KQ_CODECS_DATE_LOCALE_H
#define KQ_CODECS_DATE_LOCALE_H

#include <locale.h>

#include <cstddef>

namespace kq::codecs {

struct DateTimeLocale {
  const char *fullWeekdays[7] = {};  // Sunday first
  const char *shortWeekdays[7] = {};
  const char *fullMonths[12] = {};
  const char *shortMonths[12] = {};
  const char *amWord = "";
  const char *pmWord = "";
  // Names of the environment variables holding the pictures of a date and
  // time (strftime form), of a date and of a time (dd/MM/yyyy form).
  const char *dateTimeVariable = "";
  const char *dateVariable = "";
  const char *timeVariable = "";
  // Whether a date written with numbers puts the month before the day.
  bool monthFirst = true;
  // Two-digit years fall into the 100 years that end with this one.
  int pivotYear = 0;
  // The locale the texts came from: its date and time pictures are read
  // when needed, and strftime formats in it.
  locale_t locale = nullptr;
  int charSet = -1;         // of the texts, in the character-set table; -1 unknown
  char *storage = nullptr;  // one allocation holding every text above
};

// Builds a block from the locale `name` ("" for the environment's) and the
// environment. Returns 0, or 300 when memory runs out (the block is then
// empty).
int BuildDateTimeLocale(const char *name, DateTimeLocale *block);
void ReleaseDateTimeLocale(DateTimeLocale *block);

// Builds the process's block when it is not built yet. Returns 0 or 300.
int InitDateTimeLocale();
// The process's block; null until InitDateTimeLocale has succeeded.
const DateTimeLocale *ProcessDateTimeLocale();

// The value of one of the block's picture variables; null when it is unset
// or empty. Read anew on every call.
const char *PictureFromEnvironment(const char *variableName);

// The locale's date-and-time (1), date (2) or time (3) picture.
const char *LocalePicture(const DateTimeLocale &block, int item);

// Copies `text` into [destination, end) as far as whole characters of the
// block's set fit, always leaving room for a terminating NUL at *end's
// place; returns the position behind what was copied (NUL-terminated).
char *CopyWholeCharacters(const DateTimeLocale &block, char *destination, char *end,
                          const char *text, std::size_t length);

}  // namespace kq::codecs

#endif
