/*
 * Turns Julian days and struct tm values into locale text. ParseFormatDirective reads
 * strftime-style directives, and ConvertWindowsDatePicture rewrites Windows date pictures into
 * them. FormatJulianDay walks a picture, writing literal text and each directive through
 * BoundedText, which cuts every write to the buffer. FormatDate, FormatTime and FormatDateTime
 * share one frame: an empty text first, the process locale block initialised, and memory running
 * out mapped to an error. Each then picks a picture from an environment variable or the user's
 * setting and hands it to the platform formatter.
 */
#include "codecs/date_format.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "codecs/julian_date.h"
#include "kq/dates.h"
#include "platform/date_pictures.h"
#include "platform/locale_items.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

// Widths beyond this are read as this: no directive needs a wider number.
constexpr int kLargestWidth = 255;

// The width used when a directive gives none: two for day, month and short year, four for the full
// year, one otherwise.
int DefaultWidth(int conversion) {
  switch (conversion) {
    case 'e':
    case 'd':
    case 'm':
    case 'y':
      return 2;
    case 'Y':
      return 4;
    default:
      return 1;
  }
}

char DefaultPad(int conversion) {
  return conversion == 'e' || conversion == 'd' || conversion == 'm' || conversion == 'y' ? '0'
                                                                                          : ' ';
}

// Bytes of the character that begins with `lead` in a text whose set is not
// known here: a lead byte and the continuation bytes after it.
int MultibyteLength(const char *position) {
  // Counts the lead byte and every following byte of the form 10xxxxxx; for 0xC3 0xA9 that is 2.
  // The terminating NUL is not a continuation byte, so the count stops there.
  int length = 1;
  while ((static_cast<unsigned char>(position[length]) & 0xC0) == 0x80) ++length;
  return length;
}

// Output into [position, end): every write is cut to the room left, so the
// text never passes the end and stays NUL-terminated.
class BoundedText {
 public:
  BoundedText(const DateTimeLocale &block, char *buffer, char *end)
      : block_(block), position_(buffer), end_(end) {
    // Written at once, so the buffer is an empty string even if nothing is appended.
    if (position_ < end_) *position_ = '\0';
  }
  void Append(const char *text, std::size_t length) {
    position_ = CopyWholeCharacters(block_, position_, end_, text, length);
  }
  void Append(const char *text) { Append(text, std::strlen(text)); }
  void AppendNumber(long value, int width, char pad) {
    // Room for the widest padding of 255, plus the digits and sign of a long and the NUL.
    char number[kLargestWidth + 32];
    std::snprintf(number, sizeof number, pad == '0' ? "%0*ld" : "%*ld", width, value);
    Append(number);
  }

 private:
  const DateTimeLocale &block_;
  char *position_;
  char *end_;
};

}  // namespace

// Flags come before the conversion. A blank, or a '0' seen before any width digit, sets the pad;
// digits build the width, capped at 255; '-', '.', 'E' and 'O' are skipped. "%02d" gives 'd',
// length 4, width 2, pad '0'. "%.1e" gives 'e', width 1, default pad '0'. In "%10d" the '0' is a
// width digit, giving 10.
int ParseFormatDirective(const char *position, int *length, int *width, char *pad) {
  if (position == nullptr || position[0] != '%') return 0;
  int index = 1;
  int readWidth = 0;
  bool widthGiven = false;
  char readPad = 0;
  for (;; ++index) {
    const char flag = position[index];
    if (flag == ' ' || (flag == '0' && !widthGiven)) {
      readPad = flag;
    } else if (flag >= '0' && flag <= '9') {
      readWidth = readWidth * 10 + (flag - '0');
      if (readWidth > kLargestWidth) readWidth = kLargestWidth;
      widthGiven = true;
    } else if (flag != '-' && flag != '.' && flag != 'E' && flag != 'O') {
      break;
    }
  }
  const int conversion = static_cast<unsigned char>(position[index]);
  // A picture ending inside a directive: the length stops at the NUL, so the caller's next
  // position is the terminator and its loop ends.
  if (conversion == 0) {
    if (length != nullptr) *length = index;
    return 0;
  }
  // A non-ASCII conversion is skipped whole, all its bytes, and returns -1, which writes nothing.
  if (conversion >= 0x80) {
    if (length != nullptr) *length = index + MultibyteLength(position + index);
    return -1;
  }
  if (length != nullptr) *length = index + 1;
  if (width != nullptr) *width = widthGiven ? readWidth : DefaultWidth(conversion);
  if (pad != nullptr) *pad = readPad != 0 ? readPad : DefaultPad(conversion);
  return conversion;
}

void ConvertWindowsDatePicture(const DateTimeLocale &block, char *output, std::size_t size,
                               const char *picture) {
  // Runs of d, M and y become directives by their length, and everything else is copied character
  // by character, so "dd/MM/yyyy" becomes "%02d/%02m/%Y". A run longer than four is split: "ddddd"
  // is "%A" then "%.1e".
  if (output == nullptr || size == 0) return;
  struct Run {
    char letter;
    const char *byLength[4];  // the directive of a run of 1, 2, 3 and 4
  };
  static constexpr Run kRuns[] = {
      {'d', {"%.1e", "%02d", "%a", "%A"}},
      {'M', {"%.1m", "%02m", "%b", "%B"}},
      {'y', {"%.1y", "%y", nullptr, "%Y"}},
  };
  BoundedText text(block, output, output + size);
  for (const char *position = picture; position != nullptr && *position != '\0';) {
    const Run *run = nullptr;
    for (const Run &candidate : kRuns)
      if (candidate.letter == *position) run = &candidate;
    if (run == nullptr) {
      const int length =
          static_cast<unsigned char>(*position) >= 0x80 ? MultibyteLength(position) : 1;
      text.Append(position, static_cast<std::size_t>(length));
      position += length;
      continue;
    }
    int length = 1;
    while (length < 4 && position[length] == run->letter) ++length;
    // "yyy" has no form of its own: it is "yy" and then "y".
    if (run->byLength[length - 1] == nullptr) --length;
    text.Append(run->byLength[length - 1]);
    position += length;
  }
}

namespace {

// A day's parts as the directives of a date picture write them.
struct DayParts {
  KQDateStruct date;
  int weekday;  // 1 Sunday to 7 Saturday
  long year;    // counted back from 1 before Christ
  int month;    // 1 to 12, for the names
};

// Writes one directive of a date picture; true when it wrote the year.
bool AppendDayDirective(BoundedText &text, const DateTimeLocale &block, const DayParts &day,
                        int conversion, int width, char pad) {
  const KQDateStruct &date = day.date;
  switch (conversion) {
    case '%':
      text.Append("%");
      break;
    case 'A':
      text.Append(block.fullWeekdays[day.weekday - 1]);
      break;
    case 'a':
      text.Append(block.shortWeekdays[day.weekday - 1]);
      break;
    case 'B':
      text.Append(block.fullMonths[day.month - 1]);
      break;
    case 'b':
    case 'h':
      text.Append(block.shortMonths[day.month - 1]);
      break;
    case 'd':
    case 'e':
      text.AppendNumber(date.day, width, pad);
      break;
    case 'm':
      text.AppendNumber(date.month, width, pad);
      break;
    case 'j':
      text.AppendNumber(DayOfYear(date), width, pad);
      break;
    case 'Y':
      text.AppendNumber(day.year, width, pad);
      return true;
    case 'y':
      // The year here is the one counted back for dates before Christ, so a stored year of -43
      // gives 44.
      text.AppendNumber(day.year % 100, width, pad);
      return true;
    case 'D':
    case 'x': {
      // monthFirst decides which number comes first. 'D' writes a two-digit year and 'x' four
      // digits, and both count as writing the year.
      const int first = block.monthFirst ? date.month : date.day;
      const int second = block.monthFirst ? date.day : date.month;
      char numbers[64];
      if (conversion == 'D') {
        std::snprintf(numbers, sizeof numbers, "%02d/%02d/%02ld", first, second, day.year % 100);
      } else {
        std::snprintf(numbers, sizeof numbers, "%02d/%02d/%04ld", first, second, day.year);
      }
      text.Append(numbers);
      return true;
    }
    case 'u':
      // Sunday is 1 in weekday but 7 here: Sunday gives (1+5)%7+1 = 7, and Monday gives (2+5)%7+1
      // = 1.
      text.AppendNumber((day.weekday + 5) % 7 + 1, width, pad);
      break;
    case 'w':
      text.AppendNumber(day.weekday - 1, width, pad);
      break;
    case 'n':
      text.Append("\n");
      break;
    case 't':
      text.Append("\t");
      break;
    // Unknown conversions, the 0 of a cut-off directive and the -1 of a multibyte one write
    // nothing.
    default:
      break;
  }
  return false;
}

}  // namespace

void FormatJulianDay(const DateTimeLocale &block, int64_t julianDay, const char *picture,
                     char *buffer, char *end) {
  BoundedText text(block, buffer, end);
  // The constructor already wrote the NUL, so a null picture leaves an empty text.
  if (picture == nullptr) return;
  const KQDateStruct date = JulianDayToDate(julianDay);
  const bool beforeChrist = date.year <= 0;
  // Year 0 is 1 BC and year -1 is 2 BC. A month outside 1 to 12 is read as January for the names,
  // while %m still writes the stored month.
  const DayParts day{date, GetWeekday(julianDay), beforeChrist ? 1L - date.year : date.year,
                     date.month < 1 || date.month > 12 ? 1 : date.month};
  bool yearWritten = false;

  for (const char *position = picture; *position != '\0';) {
    const char *directive = std::strchr(position, '%');
    if (directive == nullptr) {
      text.Append(position);
      break;
    }
    text.Append(position, static_cast<std::size_t>(directive - position));
    int length = 1;
    int width = 1;
    char pad = ' ';
    const int conversion = ParseFormatDirective(directive, &length, &width, &pad);
    position = directive + length;
    if (AppendDayDirective(text, block, day, conversion, width, pad)) yearWritten = true;
  }
  // The suffix follows only when a year directive ran, so "%d/%m" for a date before Christ gets no
  // " BC".
  if (beforeChrist && yearWritten) text.Append(" BC");
}

void FormatJulianDateText(const DateTimeLocale &block, int64_t julianDay, char *buffer,
                          std::size_t size) {
  if (buffer == nullptr || size == 0) return;
  char setting[platform::kPictureSettingSize];
  // The picture comes from the date variable, else from the Windows short-date setting, and either
  // is converted from Windows notation. Without either, the locale's own picture is used
  // unconverted.
  const char *windowsPicture = PictureFromEnvironment(block.dateVariable);
  if (windowsPicture == nullptr && platform::ReadShortDateSetting(setting) > 0)
    windowsPicture = setting;
  char converted[kConvertedPictureSize];
  const char *picture = LocalePicture(block, platform::kDatePicture);
  if (windowsPicture != nullptr) {
    ConvertWindowsDatePicture(block, converted, sizeof converted, windowsPicture);
    picture = converted;
  }
  FormatJulianDay(block, julianDay, picture, buffer, buffer + size);
}

}  // namespace kq::codecs

using namespace kq::codecs;

namespace {

// FormatJulianDate passes this size on, so its text must hold this many bytes, NUL included.
constexpr std::size_t kJulianDateTextSize = 31;

void EmptyText(char *buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
}

// The frame of the three formatters: an empty text first, the locale
// block, nothing more for a missing time, and memory running out mapped to
// 300. `format` writes the text with the block.
template <class Format>
int Formatted(char *buffer, int size, const struct tm *time, Format format) {
  // Emptied first, so every early return, including a failed locale initialisation, leaves an
  // empty text.
  EmptyText(buffer, size);
  if (const int error = InitDateTimeLocale(); error != 0) return error;
  if (time == nullptr) return 0;
  try {
    return format(*ProcessDateTimeLocale());
  } catch (const std::bad_alloc &) {
    // Cleared again, because the formatter may have written part of the text before memory ran
    // out.
    EmptyText(buffer, size);
    return KQ_ERROR_NO_MEMORY;
  }
}

// The time picture: the time variable's, else the user's time setting.
const char *TimePicture(const DateTimeLocale &block, char *setting) {
  const char *picture = PictureFromEnvironment(block.timeVariable);
  if (picture == nullptr && kq::platform::ReadTimeFormatSetting(setting) > 0) picture = setting;
  return picture;
}

// The date in the locale's format, a blank, the time by the user's time
// setting; the time is left out when the buffer is full after the date.
int FormatDateAndTime(const DateTimeLocale &block, char *buffer, int size, const struct tm &time) {
  const int dateCount =
      kq::platform::FormatDateWithPicture(buffer, size, time, nullptr, block.locale);
  if (dateCount == 0) return 0;
  // The count holds the NUL: the blank goes where it stands.
  const int dateLength = dateCount - 1;
  // The blank, at least one time character and the NUL must fit, otherwise the date alone is
  // returned. With size 32 and "01/02/2024" (count 11, length 10), the blank goes at 10 and the
  // time gets 21 bytes from 11.
  if (dateLength + 2 >= size) return dateCount;
  buffer[dateLength] = ' ';
  char setting[kq::platform::kPictureSettingSize];
  // Only the user's time setting is read here; the time variable is not consulted.
  const char *picture = kq::platform::ReadTimeFormatSetting(setting) > 0 ? setting : nullptr;
  const int timeCount = kq::platform::FormatTimeWithPicture(
      buffer + dateLength + 1, size - dateLength - 1, time, picture, block.locale);
  // With no time written, the blank becomes the NUL again, so the buffer holds the date alone.
  if (timeCount == 0) buffer[dateLength] = '\0';
  return timeCount;
}

}  // namespace

namespace kq::codecs {

int FormatDate(char *buffer, int size, const struct tm *time) {
  return Formatted(buffer, size, time, [&](const DateTimeLocale &block) {
    return kq::platform::FormatDateWithPicture(
        buffer, size, *time, PictureFromEnvironment(block.dateVariable), block.locale);
  });
}

int FormatTime(char *buffer, int size, const struct tm *time) {
  return Formatted(buffer, size, time, [&](const DateTimeLocale &block) {
    char setting[kq::platform::kPictureSettingSize];
    return kq::platform::FormatTimeWithPicture(buffer, size, *time, TimePicture(block, setting),
                                               block.locale);
  });
}

int FormatDateTime(char *buffer, int size, const struct tm *time) {
  return Formatted(buffer, size, time, [&](const DateTimeLocale &block) {
    // Checked here because strftime_l needs a real buffer of positive size.
    if (buffer == nullptr || size <= 0) return 0;
    const char *picture = PictureFromEnvironment(block.dateTimeVariable);
    if (picture == nullptr) return FormatDateAndTime(block, buffer, size, *time);
    return static_cast<int>(
        strftime_l(buffer, static_cast<std::size_t>(size), picture, time, block.locale));
  });
}

int FormatJulianDate(unsigned int julianDay, char *text) {
  if (text != nullptr) text[0] = '\0';
  if (const int error = InitDateTimeLocale(); error != 0) return error;
  FormatJulianDateText(*ProcessDateTimeLocale(), julianDay, text, kJulianDateTextSize);
  return 0;
}

}  // namespace kq::codecs
