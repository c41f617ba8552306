// Date text of Julian days, the reading of strftime directives shared with
// the parser, and the conversion of dd/MM/yyyy pictures into strftime form.
#ifndef KQ_CODECS_DATE_FORMAT_H
#define KQ_CODECS_DATE_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "codecs/date_locale.h"

namespace kq::codecs {

// Room for a converted dd/MM/yyyy picture (511 characters and the NUL).
inline constexpr std::size_t kConvertedPictureSize = 512;

// Reads the directive at `position` (a '%', then flags: ' ' pads with
// blanks, '0' with zeros, digits give the width, '-', '.', 'E' and 'O' are
// skipped). Returns the conversion character, with the directive's length,
// width and pad ('0' or ' ', the conversion's defaults where none is given);
// 0 when the position is not at a '%' or the picture ends after it; -1 for
// a conversion character outside ASCII.
int ParseFormatDirective(const char *position, int *length, int *width, char *pad);

// Converts a dd/MM/yyyy picture into strftime form (dddd %A, ddd %a, dd
// %02d, d %.1e, MMMM %B, MMM %b, MM %02m, M %.1m, yyyy %Y, yy %y, y %.1y,
// the longest run first) into `output` of `size` bytes, cut at a whole
// character.
void ConvertWindowsDatePicture(const DateTimeLocale &block, char *output, std::size_t size,
                               const char *picture);

// Writes the date of a day number by a strftime picture into [buffer, end)
// (always NUL-terminated when the range is not empty); a year at or before
// 0 is written as a BC year.
void FormatJulianDay(const DateTimeLocale &block, int64_t julianDay, const char *picture,
                     char *buffer, char *end);

// The date text of a day number: the date variable's picture, else the
// user's short-date setting, converted, else the locale's date picture.
void FormatJulianDateText(const DateTimeLocale &block, int64_t julianDay, char *buffer,
                          std::size_t size);

// Dates and times in the pictures of the process's locale (exported as
// KQFormatDate, KQFormatTime, KQFormatDateTime and KQFormatJulianDate).
int FormatDate(char *buffer, int size, const struct tm *time);
int FormatTime(char *buffer, int size, const struct tm *time);
int FormatDateTime(char *buffer, int size, const struct tm *time);
int FormatJulianDate(unsigned int julianDay, char *text);

}  // namespace kq::codecs

#endif
