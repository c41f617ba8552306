#include "codecs/date_parse.h"

#include <strings.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>

#include "codecs/date_format.h"
#include "codecs/julian_date.h"
#include "platform/clock.h"
#include "platform/locale_items.h"
#include "platform/message_numbers.h"

namespace kq::codecs {
namespace {

// Numbers in a text saturate here (seconds since 1970 are the largest the
// parsers read), so arithmetic on them cannot overflow; fields of a date
// take at most kLargestField.
constexpr int64_t kLargestNumber = 99999999999999;
constexpr int64_t kLargestField = 999999999;
constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerHour = 3600;
// A date picture names other pictures (%x, %D ...) at most this deep.
constexpr int kMaxSubPictureDepth = 4;
// Retries of a date picture after a name that did not match. Each retry
// may branch twice, so hostile texts with many words are cut short.
constexpr int kMaxNameRetries = 64;
// A text that starts with weekday names is read again after the first one
// only: a second leading name cannot make it read.
constexpr int kMaxWeekdayReruns = 1;

int Field(int64_t number) {
  return static_cast<int>(number < kLargestField ? number : kLargestField);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

const char *SkipBlanks(const char *text) {
  while (IsBlank(*text)) ++text;
  return text;
}

bool OnlyBlanksLeft(const char *text) {
  return *SkipBlanks(text) == '\0';
}

bool IsDigitsOnly(const char *text) {
  for (; *text != '\0'; ++text)
    if (!IsDigit(*text)) return false;
  return true;
}

// Reads a run of digits; false (nothing moved) when there is none.
bool ReadNumber(const char *&text, int64_t *value, int maxDigits = INT32_MAX) {
  if (!IsDigit(*text)) return false;
  int64_t number = 0;
  for (int digits = 0; IsDigit(*text) && digits < maxDigits; ++text, ++digits) {
    number = number * 10 + (*text - '0');
    if (number > kLargestNumber) number = kLargestNumber;
  }
  *value = number;
  return true;
}

// A name of the list that the text starts with (compared over the name's
// length, letter case ignored); its 1-based index and length, or 0. Empty
// names never match.
int MatchName(const DateTimeLocale &block, const char *text, const char *const *names, int count,
              std::size_t *length) {
  for (int index = 0; index < count; ++index) {
    const std::size_t size = std::strlen(names[index]);
    if (size != 0 && strncasecmp_l(text, names[index], size, block.locale) == 0) {
      *length = size;
      return index + 1;
    }
  }
  return 0;
}

// 1 Sunday to 7 Saturday: full names first, then the short ones.
int MatchWeekdayName(const DateTimeLocale &block, const char *text, std::size_t *length) {
  const int full = MatchName(block, text, block.fullWeekdays, 7, length);
  return full != 0 ? full : MatchName(block, text, block.shortWeekdays, 7, length);
}

int MatchMonthName(const DateTimeLocale &block, const char *text, std::size_t *length) {
  const int full = MatchName(block, text, block.fullMonths, 12, length);
  return full != 0 ? full : MatchName(block, text, block.shortMonths, 12, length);
}

enum AmPm { kNoAmPm = 0, kAm = 1, kPm = 2 };

int MatchAmPm(const DateTimeLocale &block, const char *text, std::size_t *length) {
  const char *const words[2] = {block.amWord, block.pmWord};
  return MatchName(block, text, words, 2, length);
}

// A leading weekday name and the blanks, tabs and commas after it; null
// when the text does not start with one.
const char *SkipWeekdayName(const DateTimeLocale &block, const char *text) {
  std::size_t length = 0;
  if (MatchWeekdayName(block, text, &length) == 0) return nullptr;
  text += length;
  while (IsBlank(*text) || *text == ',') ++text;
  return text;
}

std::size_t LetterRunLength(const char *text) {
  std::size_t length = 0;
  while (IsAsciiLetter(text[length]) || static_cast<unsigned char>(text[length]) >= 0x80) ++length;
  return length;
}

std::size_t SeparatorRunLength(const char *text) {
  std::size_t length = 0;
  for (;; ++length) {
    const unsigned char c = static_cast<unsigned char>(text[length]);
    if (c == 0 || c >= 0x80 || IsDigit(static_cast<char>(c)) || IsAsciiLetter(static_cast<char>(c)))
      return length;
  }
}

// ---- Matching a picture against a time --------------------------------

enum class MatchKind { kDateTime, kClockOnly };

// A picture being matched against a text: the time as read so far and what
// the directive just read left for the loop.
struct PictureMatch {
  const DateTimeLocale &block;
  MatchKind kind;
  std::tm work;
  int ampm = kNoAmPm;
  const char *substitute = nullptr;  // the picture a D, T or X stands for
};

// The letters of a date alone (a clock never reads them): year, day, month,
// day of the year and weekday; any other letter stands for itself.
bool ReadDateLetter(char letter, const char *&text, std::tm &work) {
  int64_t number = 0;
  bool matched = true;
  switch (letter) {
    case 'Y':
    case 'y':
      matched = ReadNumber(text, &number);
      if (number <= 38) {
        number += 2000;
      } else if (number <= 100) {
        number += 1900;
      }
      work.tm_year = Field(number) - 1900;
      break;
    case 'd':
    case 'e':
      matched = ReadNumber(text, &number);
      work.tm_mday = Field(number);
      break;
    case 'm':
      matched = ReadNumber(text, &number) && number >= 1 && number <= 12;
      work.tm_mon = Field(number) - 1;
      break;
    case 'j':
      matched = ReadNumber(text, &number) && number <= 365;
      work.tm_yday = number > 0 ? Field(number) - 1 : 0;
      break;
    case 'w':
      matched = ReadNumber(text, &number) && number >= 1 && number <= 7;
      work.tm_wday = static_cast<int>(number % 7);
      break;
    default:
      matched = *text == letter;
      if (matched) ++text;
      break;
  }
  return matched;
}

// An hour, minute or second up to largest; the field takes what was read
// (0 when nothing was) even when it is too large.
bool ReadClockField(const char *&text, int64_t largest, int *field) {
  int64_t number = 0;
  const bool read = ReadNumber(text, &number);
  *field = Field(number);
  return read && number <= largest;
}

// Of the letters that are not directives, the clock reads punctuation alone.
bool ReadClockLetter(char letter, const char *&text) {
  if (IsDigit(letter) || IsAsciiLetter(letter) || static_cast<unsigned char>(letter) >= 0x80)
    return false;
  if (*text != letter) return false;
  ++text;
  return true;
}

// Reads what one letter of the picture stands for; false when the text does
// not match it (or a clock meets a letter of a date).
bool ReadPictureLetter(PictureMatch &match, char letter, const char *&text) {
  const bool clockOnly = match.kind == MatchKind::kClockOnly;
  std::tm &work = match.work;
  std::size_t length = 0;
  switch (letter) {
    case 'A':
    case 'a':
      if (clockOnly) return false;
      // The weekday is optional.
      if (const int weekday = MatchWeekdayName(match.block, text, &length); weekday != 0) {
        work.tm_wday = weekday - 1;
        text += length;
      }
      return true;
    case 'B':
    case 'b':
    case 'h': {
      if (clockOnly) return false;
      const int month = MatchMonthName(match.block, text, &length);
      if (month == 0) return false;
      work.tm_mon = month - 1;
      text += length;
      return true;
    }
    case 'D':
      if (clockOnly) return false;
      match.substitute = match.block.monthFirst ? "%m/%d/%y" : "%d/%m/%y";
      return true;
    case 'T':
    case 'X':
      match.substitute = "%H:%M:%S";
      return true;
    case 'H':
    case 'k':
      return ReadClockField(text, 23, &work.tm_hour);
    case 'I':
    case 'l':
      return ReadClockField(text, 12, &work.tm_hour);
    case 'M':
      return ReadClockField(text, 59, &work.tm_min);
    case 'S':
      return ReadClockField(text, 59, &work.tm_sec);
    case 'p':
      match.ampm = MatchAmPm(match.block, text, &length);
      text += length;
      return match.ampm != kNoAmPm;
    case '.':
      if (*text != '.') return false;
      ++text;
      return true;
    default:
      return clockOnly ? ReadClockLetter(letter, text) : ReadDateLetter(letter, text, work);
  }
}

// Applies the morning or afternoon read and hands the time over: a clock
// only its hours, minutes and seconds, a date only when its day exists.
// Null when the result is not a time.
const char *SettleMatch(const PictureMatch &match, const char *text, std::tm *time) {
  std::tm work = match.work;
  if (match.ampm == kAm) {
    if (work.tm_hour > 12) return nullptr;
    if (work.tm_hour == 12) work.tm_hour = 0;
  } else if (match.ampm == kPm && work.tm_hour < 12) {
    work.tm_hour += 12;
  }
  if (match.kind == MatchKind::kClockOnly) {
    time->tm_hour = work.tm_hour;
    time->tm_min = work.tm_min;
    time->tm_sec = work.tm_sec;
    time->tm_mday = time->tm_mon = time->tm_year = 0;
    time->tm_wday = time->tm_yday = time->tm_isdst = 0;
    return text;
  }
  if (work.tm_mon < 0 || work.tm_mon > 11 || work.tm_mday < 1 ||
      work.tm_mday > DaysInMonth(work.tm_mon, work.tm_year + 1900))
    return nullptr;
  *time = work;
  return text;
}

const char *MatchPicture(const DateTimeLocale &block, const char *text, const char *picture,
                         std::tm *time, MatchKind kind) {
  text = SkipBlanks(text);
  picture = SkipBlanks(picture);
  if (*text == '\0') return nullptr;
  PictureMatch match{block, kind, *time};
  std::string expanded;  // the picture after an expanded D, T or X

  while (*text != '\0' && *picture != '\0') {
    const char letter = *picture;
    if (letter == '%') {
      ++picture;
    } else if (letter == '.' && IsDigit(picture[1])) {
      // A precision: nothing to read.
      ++picture;
      while (IsDigit(*picture)) ++picture;
    } else {
      text = SkipBlanks(text);
      match.substitute = nullptr;
      if (!ReadPictureLetter(match, letter, text)) return nullptr;
      if (match.substitute != nullptr) {
        std::string next = match.substitute;
        next += picture + 1;
        expanded.swap(next);
        picture = expanded.c_str();
      } else {
        ++picture;
      }
    }
    text = SkipBlanks(text);
    picture = SkipBlanks(picture);
  }
  return SettleMatch(match, text, time);
}

// Clears the daylight-saving flag and converts to seconds; when the time
// falls into daylight saving, the wall-clock time meant is that of one hour
// earlier. False when the time cannot be converted.
bool NormaliseLocalTime(std::tm *time) {
  std::tm work = *time;
  work.tm_isdst = 0;
  work.tm_wday = -1;  // set by a conversion that succeeded
  const std::time_t seconds = std::mktime(&work);
  if (work.tm_wday < 0) return false;
  if (work.tm_isdst > 0) return platform::LocalTime(seconds - kSecondsPerHour, time);
  *time = work;
  return true;
}

bool DigitsAsLocalTime(const char *text, std::tm *time) {
  int64_t seconds = 0;
  const char *position = text;
  ReadNumber(position, &seconds);
  return platform::LocalTime(static_cast<std::time_t>(seconds), time);
}

const char *JoinPictures(std::string &storage, const char *first, const char *second) {
  storage = first;
  storage += ' ';
  storage += second;
  return storage.c_str();
}

// The position behind the first of the pictures that matches, or null.
const char *FirstMatch(const DateTimeLocale &block, const char *text,
                       std::span<const char *const> pictures, std::tm *time) {
  for (const char *picture : pictures)
    if (const char *end = MatchDateTimePicture(block, text, picture, time); end != nullptr)
      return end;
  return nullptr;
}

const char *FirstMatch(const DateTimeLocale &block, const char *text,
                       std::initializer_list<const char *> pictures, std::tm *time) {
  return FirstMatch(block, text, std::span(pictures.begin(), pictures.size()), time);
}

// The locale's pictures of a date and time, a date and a clock.
struct LocalePictures {
  const char *dateTime;
  const char *date;
  const char *time;
};

// Steps 1 to 3 of the list: the picture of the environment, then the
// locale's date and time, then its date followed by any clock.
const char *MatchLocalePictures(const DateTimeLocale &block, const char *text,
                                const LocalePictures &locale, std::tm *time) {
  if (const char *picture = PictureFromEnvironment(block.dateTimeVariable); picture != nullptr) {
    const char *end = MatchDateTimePicture(block, text, picture, time);
    if (end != nullptr && OnlyBlanksLeft(end)) return end;
  }
  if (const char *end = MatchDateTimePicture(block, text, locale.dateTime, time);
      end != nullptr && OnlyBlanksLeft(end))
    return end;
  if (const char *end = MatchDateTimePicture(block, text, locale.date, time); end != nullptr) {
    if (OnlyBlanksLeft(end)) return end;
    if (const char *clock = MatchClockPictures(block, end, time); clock != nullptr) return clock;
  }
  return nullptr;
}

// Steps 4 to 6: a date with a clock, the locale's date first, then the
// month's name before the day.
const char *MatchDateWithClock(const DateTimeLocale &block, const char *text,
                               const LocalePictures &locale, std::tm *time) {
  std::string first, second, third;
  if (const char *end = FirstMatch(
          block, text,
          {JoinPictures(first, locale.date, "%I:%M:%S %p"),
           JoinPictures(second, locale.date, "%p %I:%M:%S"),
           JoinPictures(third, locale.date, locale.time), "%y/%m/%d %H:%M:%S", "%y %m %d %H:%M:%S"},
          time);
      end != nullptr)
    return end;

  if (const char *end = FirstMatch(
          block, text,
          {"%h %d %Y %H:%M:%S", "%h %d %y %H:%M", "%h %d %y %H:%M:%S", "%h %d , %Y %H:%M:%S",
           "%h %d , %Y %H:%M", "%h %d , %y %H:%M:%S", "%h %d , %y %H:%M"},
          time);
      end != nullptr && OnlyBlanksLeft(end))
    return end;

  std::string withClock[4];
  const char *const kMonthDayYear[4] = {"%h %d %Y", "%h %d %y", "%h %d , %Y", "%h %d , %y"};
  for (int index = 0; index < 4; ++index)
    JoinPictures(withClock[index], kMonthDayYear[index], locale.time);
  return FirstMatch(block, text,
                    {"%h %d %Y %I:%M:%S %p", "%h %d %Y %I:%M %p", "%h %d %y %I:%M:%S %p",
                     "%h %d %y %I:%M %p", "%h %d , %Y %I:%M:%S %p", "%h %d , %Y %I:%M %p",
                     "%h %d , %y %I:%M:%S %p", "%h %d , %y %I:%M %p", withClock[0].c_str(),
                     withClock[1].c_str(), withClock[2].c_str(), withClock[3].c_str()},
                    time);
}

// Step 7, after the locale's date: a date alone, or with a clock of hours
// that may lack the minutes.
constexpr const char *kLastPictures[] = {"%h %d %Y",
                                         "%h %d %y",
                                         "%h %d , %Y",
                                         "%h %d , %y",
                                         "%A , %B %d , %Y %I:%M:%S %p",
                                         "%d %b %Y %H:%M:%S%p",
                                         "%d %b %Y %H:%M:%S %p",
                                         "%d %b %Y %H:%M:%S",
                                         "%d %b %Y %H:%M%p",
                                         "%d %b %Y %H:%M %p",
                                         "%d %b %Y %H:%M",
                                         "%d %b %Y %H%p",
                                         "%d %b %y%p",
                                         "%d %b %Y%p",
                                         "%D %H:%M:%S %p",
                                         "%D %H:%M:%S%p",
                                         "%D %H:%M:%S",
                                         "%D %H:%M %p",
                                         "%D %H:%M%p",
                                         "%D %H:%M",
                                         "%D %H%p",
                                         "%D %I:%M:%S %p",
                                         "%D %I:%M:%S%p",
                                         "%D %I:%M:%S",
                                         "%D %I:%M %p",
                                         "%D %I:%M%p",
                                         "%D %I:%M",
                                         "%D %I%p",
                                         "%D%p"};

// Steps 1 to 7 of the list: the position behind the text read, or null.
const char *MatchListOnce(const DateTimeLocale &block, const char *text, std::tm *time) {
  const LocalePictures locale{LocalePicture(block, platform::kDateTimePicture),
                              LocalePicture(block, platform::kDatePicture),
                              LocalePicture(block, platform::kTimePicture)};
  if (const char *end = MatchLocalePictures(block, text, locale, time); end != nullptr) return end;
  if (const char *end = MatchDateWithClock(block, text, locale, time); end != nullptr) return end;
  time->tm_hour = time->tm_min = time->tm_sec = 0;
  if (const char *end = MatchDateTimePicture(block, text, locale.date, time); end != nullptr)
    return end;
  return FirstMatch(block, text, kLastPictures, time);
}

const char *MatchList(const DateTimeLocale &block, const char *text, std::tm *time, int reruns) {
  if (const char *end = MatchListOnce(block, text, time); end != nullptr) return end;
  if (reruns <= 0) return nullptr;
  const char *afterName = SkipWeekdayName(block, text);
  return afterName == nullptr ? nullptr : MatchList(block, afterName, time, reruns - 1);
}

// ---- Date pictures ----------------------------------------------------

struct DateFields {
  KQDateStruct date;
  int64_t year = 0;
  bool yearRead = false;
  int64_t century = -1;
  int64_t dayOfYear = 0;
};

struct DateWalk {
  const DateTimeLocale &block;
  int retriesLeft = kMaxNameRetries;
};

struct WalkEnd {
  bool read = false;
  const char *text = nullptr;
  DateFields fields;
};

WalkEnd Walk(DateWalk &walk, const char *picture, const char *text, DateFields fields, int depth);

// A name that must match did not: the run of letters there is skipped and
// the walk tried again behind it, from the same directive, then from the
// next one.
WalkEnd RetryBehindWord(DateWalk &walk, const char *directive, const char *next, const char *text,
                        const DateFields &fields, int depth) {
  const std::size_t letters = LetterRunLength(text);
  if (letters == 0 || walk.retriesLeft <= 0) return {};
  --walk.retriesLeft;
  WalkEnd again = Walk(walk, directive, text + letters, fields, depth);
  if (again.read) return again;
  return Walk(walk, next, text + letters, fields, depth);
}

const char *SubPicture(const DateTimeLocale &block, int conversion) {
  switch (conversion) {
    case 'D':
      return "%m/%d/%y";
    case 'R':
      return "%H:%M";
    case 'T':
      return "%H:%M:%S";
    case 'r':
      return "%I:%M:%S %p";
    case 'v':
      return "%e-%b-%Y";
    case 'X':
      return LocalePicture(block, platform::kTimePicture);
    case 'x':
      return LocalePicture(block, platform::kDatePicture);
    default:
      return nullptr;
  }
}

// What reading one directive of a date picture came to.
enum class DirectiveRead { kRead, kNameMissing, kFailed };

// A weekday, month or morning/afternoon name where the directive wants one
// (a month may be a number as well).
DirectiveRead ReadNameDirective(const DateTimeLocale &block, int conversion, const char *&text,
                                DateFields &fields) {
  std::size_t nameLength = 0;
  switch (conversion) {
    case 'A':
    case 'a':
    case 'Z':
      if (IsDigit(*text)) return DirectiveRead::kRead;
      if (MatchWeekdayName(block, text, &nameLength) == 0) return DirectiveRead::kNameMissing;
      break;
    case 'p':
      if (MatchAmPm(block, text, &nameLength) == kNoAmPm) return DirectiveRead::kNameMissing;
      break;
    default: {  // B, b, h and m
      int64_t number = 0;
      if (ReadNumber(text, &number)) {
        fields.date.month = Field(number);
        return DirectiveRead::kRead;
      }
      const int month = MatchMonthName(block, text, &nameLength);
      if (month == 0) return DirectiveRead::kNameMissing;
      fields.date.month = month;
      break;
    }
  }
  text += nameLength;
  return DirectiveRead::kRead;
}

// Seconds since 1970 stand for the local date they fall on.
DirectiveRead ReadEpochSeconds(const char *&text, DateFields &fields) {
  int64_t number = 0;
  std::tm local{};
  if (!ReadNumber(text, &number) || !platform::LocalTime(static_cast<std::time_t>(number), &local))
    return DirectiveRead::kFailed;
  fields.date = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  fields.year = fields.date.year;
  fields.yearRead = true;
  fields.century = -1;
  return DirectiveRead::kRead;
}

// Reads what one directive of a date picture stands for into fields. Clock
// and week numbers are read past and dropped; unknown directives read
// nothing.
DirectiveRead ReadDateDirective(const DateTimeLocale &block, int conversion, const char *&text,
                                DateFields &fields) {
  int64_t number = 0;
  switch (conversion) {
    case 'A':
    case 'a':
    case 'Z':
    case 'B':
    case 'b':
    case 'h':
    case 'm':
    case 'p':
      return ReadNameDirective(block, conversion, text, fields);
    case 'C':
      if (!ReadNumber(text, &number, 2)) return DirectiveRead::kFailed;
      fields.century = number;
      break;
    case 'd':
    case 'e':
      if (!ReadNumber(text, &number)) return DirectiveRead::kFailed;
      fields.date.day = Field(number);
      break;
    case 'j':
      if (!ReadNumber(text, &number)) return DirectiveRead::kFailed;
      fields.dayOfYear = Field(number);
      break;
    case 'Y':
    case 'y':
      if (!ReadNumber(text, &number)) return DirectiveRead::kFailed;
      fields.year = Field(number);
      fields.yearRead = true;
      if (conversion == 'Y') fields.century = -1;
      break;
    case 's':
      return ReadEpochSeconds(text, fields);
    case 'z':
      if (*text == '+' || *text == '-') ++text;
      ReadNumber(text, &number);
      break;
    case 'G':
    case 'H':
    case 'I':
    case 'M':
    case 'S':
    case 'U':
    case 'V':
    case 'W':
    case 'g':
    case 'k':
    case 'l':
    case 'u':
    case 'w':
      ReadNumber(text, &number);
      break;
    default:
      break;
  }
  return DirectiveRead::kRead;
}

WalkEnd Walk(DateWalk &walk, const char *picture, const char *text, DateFields fields, int depth) {
  for (;;) {
    const char *directive = std::strchr(picture, '%');
    text += SeparatorRunLength(text);
    if (directive == nullptr || *text == '\0') break;
    int length = 1;
    const int conversion = ParseFormatDirective(directive, &length, nullptr, nullptr);
    const char *next = directive + length;
    if (const char *sub = SubPicture(walk.block, conversion); sub != nullptr) {
      if (depth >= kMaxSubPictureDepth) return {};
      return Walk(walk, sub, text, fields, depth + 1);
    }
    switch (ReadDateDirective(walk.block, conversion, text, fields)) {
      case DirectiveRead::kRead:
        break;
      case DirectiveRead::kNameMissing:
        return RetryBehindWord(walk, directive, next, text, fields, depth);
      case DirectiveRead::kFailed:
        return {};
    }
    picture = next;
  }
  return {true, text, fields};
}

// Places the year read, turns a BC year around and spreads a day of the
// year over month and day.
const char *SettleDate(DateFields &fields, const char *text, int pivotYear) {
  KQDateStruct &date = fields.date;
  if (fields.century >= 0) {
    const int64_t lastDigits = (fields.yearRead ? fields.year : date.year) % 100;
    date.year = static_cast<int>(fields.century * 100 + lastDigits);
  } else if (fields.yearRead) {
    date.year = fields.year < 100 ? ExpandTwoDigitYear(static_cast<int>(fields.year), pivotYear)
                                  : static_cast<int>(fields.year);
  }
  if (date.year > 0) {
    const char *after = text + SeparatorRunLength(text);
    for (const char *era : {"B.C.", "BC"}) {
      if (std::strncmp(after, era, std::strlen(era)) == 0) {
        date.year = 1 - date.year;
        text = after + std::strlen(era);
        break;
      }
    }
  }
  if (fields.dayOfYear > 0) {
    int64_t left = fields.dayOfYear;
    int month = 0;
    while (month < 12 && left > DaysInMonth(month, date.year))
      left -= DaysInMonth(month++, date.year);
    date.month = month + 1;  // 13 when the number passes the year's end
    date.day = static_cast<int>(left);
  }
  return text;
}

constexpr const char *kFixedDatePictures[] = {
    "%x",       "%m/%d/%Y",        "%m/%d/%y",   "%y/%m/%d", "%Y/%m/%d",
    "%Y-%m-%d", "%y %m %d",        "%Y %m %d",   "%h %d %Y", "%h %d , %Y",
    "%h %d %y", "%A , %B %d , %Y", "%B %d , %Y", "%d %b %Y", "%D",
};

}  // namespace

const char *MatchDateTimePicture(const DateTimeLocale &block, const char *text, const char *picture,
                                 std::tm *time) {
  if (text == nullptr || picture == nullptr) return nullptr;
  return MatchPicture(block, text, picture, time, MatchKind::kDateTime);
}

const char *MatchTimeFormat(const DateTimeLocale &block, const char *text, const char *picture,
                            std::tm *time) {
  if (text == nullptr || picture == nullptr) return nullptr;
  return MatchPicture(block, text, picture, time, MatchKind::kClockOnly);
}

const char *MatchClockPictures(const DateTimeLocale &block, const char *text, std::tm *time) {
  const char *localeTime = LocalePicture(block, platform::kTimePicture);
  for (const char *picture : {localeTime, "%H:%M:%S"}) {
    const char *end = MatchDateTimePicture(block, text, picture, time);
    if (end != nullptr && OnlyBlanksLeft(end)) return end;
  }
  const char *end = FirstMatch(block, text, {"%I:%M:%S %p", "%H:%M"}, time);
  if (end != nullptr && OnlyBlanksLeft(end)) return end;
  return FirstMatch(block, text, {"%I:%M %p", localeTime}, time);
}

bool MatchDateTimePictures(const DateTimeLocale &block, const char *text, std::tm *time) {
  if (text == nullptr) return false;
  const char *end = MatchList(block, text, time, kMaxWeekdayReruns);
  if (IsDigitsOnly(text)) {
    if (!DigitsAsLocalTime(text, time)) return false;
    end = text + std::strlen(text);
  }
  if (end == nullptr || !OnlyBlanksLeft(end)) return false;
  return NormaliseLocalTime(time);
}

bool ParseClockText(const DateTimeLocale &block, const char *text, std::tm *time) {
  if (text == nullptr) return false;
  if (IsDigitsOnly(text)) {
    int64_t seconds = 0;
    const char *position = text;
    ReadNumber(position, &seconds);
    const std::time_t count = static_cast<std::time_t>(seconds);
    std::tm universal{};
    if (gmtime_r(&count, &universal) == nullptr) return false;
    *time = std::tm{};
    time->tm_hour = universal.tm_hour;
    time->tm_min = universal.tm_min;
    time->tm_sec = universal.tm_sec;
    return NormaliseLocalTime(time);
  }
  const char *localeTime = LocalePicture(block, platform::kTimePicture);
  const char *end = nullptr;
  for (const char *picture : {localeTime, "%H:%M:%S"}) {
    end = MatchTimeFormat(block, text, picture, time);
    if (end != nullptr && OnlyBlanksLeft(end)) return NormaliseLocalTime(time);
  }
  end = MatchTimeFormat(block, text, "%I:%M:%S %p", time);
  if (end == nullptr) end = MatchTimeFormat(block, text, "%H:%M", time);
  if (end != nullptr && OnlyBlanksLeft(end)) return NormaliseLocalTime(time);
  end = MatchTimeFormat(block, text, "%I:%M %p", time);
  if (end == nullptr) end = MatchTimeFormat(block, text, localeTime, time);
  return end != nullptr && OnlyBlanksLeft(end) && NormaliseLocalTime(time);
}

bool ParseDatePicture(const DateTimeLocale &block, KQDateStruct *date, const char *picture,
                      const char *text, std::size_t *consumed, int pivotYear) {
  if (consumed != nullptr) *consumed = 0;
  if (date == nullptr || picture == nullptr || text == nullptr) return false;
  DateWalk walk{block};
  DateFields start;
  start.date = *date;
  WalkEnd end = Walk(walk, picture, text, start, 0);
  if (!end.read) return false;
  const char *last = SettleDate(end.fields, end.text, pivotYear);
  if (end.fields.date.month < 0 || end.fields.date.day < 0) return false;
  *date = end.fields.date;
  if (consumed != nullptr) *consumed = static_cast<std::size_t>(last - text);
  return true;
}

bool ParseDateText(const DateTimeLocale &block, KQDateStruct *date, const char *text,
                   std::size_t *consumed, int pivotYear) {
  if (date == nullptr || text == nullptr) return false;
  char converted[kConvertedPictureSize];
  const char *userPicture = PictureFromEnvironment(block.dateVariable);
  if (userPicture != nullptr)
    ConvertWindowsDatePicture(block, converted, sizeof converted, userPicture);
  auto tryPicture = [&](const char *picture) {
    KQDateStruct candidate = *date;
    if (!ParseDatePicture(block, &candidate, picture, text, consumed, pivotYear) ||
        !IsValidDate(candidate))
      return false;
    *date = candidate;
    return true;
  };
  if (userPicture != nullptr && tryPicture(converted)) return true;
  for (const char *picture : kFixedDatePictures)
    if (tryPicture(picture)) return true;
  if (consumed != nullptr) *consumed = 0;
  return false;
}

namespace {

// The current local time with the clock at 0 (all fields 0 when the time
// cannot be had).
std::tm TodayAtMidnight() {
  std::tm today{};
  const std::time_t now = static_cast<std::time_t>(platform::GetTimeOfDay().seconds);
  if (!platform::LocalTime(now, &today)) today = std::tm{};
  today.tm_hour = today.tm_min = today.tm_sec = 0;
  return today;
}

// Hours, optionally minutes and seconds, each a signed number after
// optional white space, joined by colons; the position behind them or null.
const char *ReadInterval(const char *text, int64_t *seconds) {
  int64_t parts[3] = {0, 0, 0};
  int count = 0;
  const char *position = text;
  while (count < 3) {
    const char *start = position;
    while (*position == ' ' || (*position >= '\t' && *position <= '\r')) ++position;
    const bool negative = *position == '-';
    if (*position == '-' || *position == '+') ++position;
    int64_t value = 0;
    if (!ReadNumber(position, &value)) {
      position = start;
      break;
    }
    parts[count++] = negative ? -value : value;
    if (count == 3 || *position != ':') break;
    ++position;
  }
  if (count == 0) return nullptr;
  // A colon that no number followed is left unread.
  if (count < 3 && position > text && position[-1] == ':') --position;
  *seconds = parts[0] * 3600 + parts[1] * 60 + parts[2];
  return position;
}

}  // namespace

bool ParseDateTime(const DateTimeLocale &block, const char *text, bool today, std::time_t *seconds,
                   bool *interval) {
  *interval = false;
  *seconds = 0;
  if (text == nullptr) return false;
  std::tm work = TodayAtMidnight();
  if (MatchDateTimePictures(block, text, &work)) {
    const std::time_t result = std::mktime(&work);
    if (result < 0) return false;
    *seconds = result;
    return true;
  }
  if (today) {
    work = TodayAtMidnight();
    const char *end = MatchClockPictures(block, text, &work);
    if (end == nullptr || !OnlyBlanksLeft(end)) return false;
    const std::time_t result = std::mktime(&work);
    if (result < 0) return false;
    *seconds = result;
    return true;
  }
  int64_t length = 0;
  const char *end = ReadInterval(text, &length);
  if (end == nullptr || !OnlyBlanksLeft(end)) return false;
  *interval = true;
  *seconds = static_cast<std::time_t>(length);
  return true;
}

bool ParseTimeOfDay(const DateTimeLocale &block, const char *text, int *seconds) {
  *seconds = 0;
  if (text == nullptr) return false;
  std::tm work = TodayAtMidnight();
  if (!ParseClockText(block, text, &work) && !MatchDateTimePictures(block, text, &work))
    return false;
  int64_t leading = 0;
  const char *position = text;
  if (ReadNumber(position, &leading) && leading >= kSecondsPerDay) {
    *seconds = kSecondsPerDay - 1;
  } else {
    *seconds = work.tm_hour * 3600 + work.tm_min * 60 + work.tm_sec;
  }
  return true;
}

int ParseJulianDate(const DateTimeLocale &block, int pivotYear, const char *text,
                    unsigned int *julianDay) {
  *julianDay = 0;
  if (text == nullptr) return 0;
  if (pivotYear == -1) pivotYear = block.pivotYear;
  KQDateStruct date{0, 0, 0};
  std::size_t consumed = 0;
  if (ParseDateText(block, &date, text, &consumed, pivotYear)) {
    *julianDay = static_cast<unsigned int>(DateToJulianDay(date));
    return 0;
  }
  const char *position = text;
  int64_t number = 0;
  if (!ReadNumber(position, &number)) return kDateNotRead;
  while (*position == ' ' || *position == '\t' || *position == '\r' || *position == '\n')
    ++position;
  if (*position != '\0' || number > UINT32_MAX) return kDateNotRead;
  *julianDay = static_cast<unsigned int>(number);
  return 0;
}

KQBoolean ParseDateTime(const char *text, KQBoolean today, time_t *seconds, KQBoolean *interval) {
  if (interval != nullptr) *interval = 0;
  if (seconds != nullptr) *seconds = 0;
  if (InitDateTimeLocale() != 0) return 0;
  try {
    std::time_t read = 0;
    bool isInterval = false;
    const bool ok = ParseDateTime(*ProcessDateTimeLocale(), text, today != 0, &read, &isInterval);
    if (seconds != nullptr) *seconds = read;
    if (interval != nullptr) *interval = isInterval ? 1 : 0;
    return ok ? 1 : 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

KQBoolean ParseTimeOfDay(const char *text, int *seconds) {
  if (seconds != nullptr) *seconds = 0;
  if (InitDateTimeLocale() != 0) return 0;
  try {
    int read = 0;
    const bool ok = ParseTimeOfDay(*ProcessDateTimeLocale(), text, &read);
    if (seconds != nullptr) *seconds = read;
    return ok ? 1 : 0;
  } catch (const std::bad_alloc &) {
    return 0;
  }
}

int ParseJulianDate(int pivotYear, const char *text, unsigned int *julianDay) {
  if (julianDay != nullptr) *julianDay = 0;
  if (const int error = InitDateTimeLocale(); error != 0) return error;
  try {
    unsigned int day = 0;
    const int result = ParseJulianDate(*ProcessDateTimeLocale(), pivotYear, text, &day);
    if (julianDay != nullptr) *julianDay = day;
    return result;
  } catch (const std::bad_alloc &) {
    return KQ_ERROR_NO_MEMORY;
  }
}

}  // namespace kq::codecs
