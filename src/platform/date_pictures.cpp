/*
 * Writes a date or time from a std::tm as text, either by a picture of letter runs and quoted text
 * or by the locale's own strftime format, and reads the user's picture settings from the
 * configuration. Format checks the buffer and the time, then Expand walks the picture: each
 * unquoted run of one letter goes to AppendDatePart or AppendTimePart, which take names from the
 * locale through GetLocaleItem and numbers through AppendNumber. Only when the text fits is it
 * copied out.
 */
#include "platform/date_pictures.h"

#include <langinfo.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/config_store.h"
#include "platform/locale_items.h"

namespace kq::platform {
namespace {

// Configuration value names that ReadShortDateSetting and ReadTimeFormatSetting look up.
constexpr char kShortDateSetting[] = "sShortDate";
constexpr char kTimeFormatSetting[] = "sTimeFormat";
// Room for the locale's own format of a date or a time.
constexpr std::size_t kLocaleTextSize = 512;

// Chooses which letter table Expand applies and which locale format LocaleFormat uses.
enum class Kind { kDate, kTime };

// Month and weekday are added to the first locale item numbers for names, and the hour picks the
// AM or PM word, so these must lie in range; the day, minute, second and year are not checked.
bool InRange(const std::tm &time) {
  return time.tm_mon >= 0 && time.tm_mon <= 11 && time.tm_wday >= 0 && time.tm_wday <= 6 &&
         time.tm_hour >= 0 && time.tm_hour <= 23;
}

// "%0*ld" pads with zeros to at least `digits` but never cuts: 7 with 2 digits gives "07", while
// 2024 with 2 digits stays "2024".
void AppendNumber(std::string &text, long value, int digits) {
  char number[32];
  std::snprintf(number, sizeof number, "%0*ld", digits, value);
  text += number;
}

// Reads a run of one picture letter and returns its length.
std::size_t RunLength(const char *picture, char letter) {
  // The run cannot pass the terminating NUL, because Expand never hands in a NUL letter.
  std::size_t length = 0;
  while (picture[length] == letter) ++length;
  return length;
}

// One run of a date letter; false when the letter is none.
bool AppendDatePart(std::string &text, char letter, std::size_t run, const std::tm &time,
                    locale_t locale) {
  // tm_year counts from 1900, so 124 becomes 2024.
  const long year = 1900L + time.tm_year;
  switch (letter) {
    case 'd':
      if (run >= 4) {
        text += GetLocaleItem(locale, kFirstFullWeekday + time.tm_wday);
      } else if (run == 3) {
        text += GetLocaleItem(locale, kFirstShortWeekday + time.tm_wday);
      } else {
        AppendNumber(text, time.tm_mday, static_cast<int>(run));
      }
      return true;
    case 'M':
      if (run >= 4) {
        text += GetLocaleItem(locale, kFirstFullMonth + time.tm_mon);
      } else if (run == 3) {
        text += GetLocaleItem(locale, kFirstShortMonth + time.tm_mon);
      } else {
        AppendNumber(text, time.tm_mon + 1L, static_cast<int>(run));
      }
      return true;
    case 'y':
      if (run >= 3) {
        AppendNumber(text, year, 4);
      } else {
        // This keeps the last two digits in 0 to 99 even for years before 1: year -5 gives -5 %
        // 100 = -5, then +100 = 95, then % 100 = 95.
        AppendNumber(text, (year % 100 + 100) % 100, static_cast<int>(run));
      }
      return true;
    case 'g':
      // Year 0 and earlier count as B.C.
      text += year > 0 ? "A.D." : "B.C.";
      return true;
    default:
      return false;
  }
}

// One run of a time letter; false when the letter is none.
bool AppendTimePart(std::string &text, char letter, std::size_t run, const std::tm &time,
                    locale_t locale) {
  // A run of 1 gives at least one digit; runs of 2 or longer give two digits.
  const int digits = run >= 2 ? 2 : 1;
  switch (letter) {
    case 'h': {
      // Hours 0 and 12 both show as 12; 13 shows as 1.
      const int hour = time.tm_hour % 12;
      AppendNumber(text, hour == 0 ? 12 : hour, digits);
      return true;
    }
    case 'H':
      AppendNumber(text, time.tm_hour, digits);
      return true;
    case 'm':
      AppendNumber(text, time.tm_min, digits);
      return true;
    case 's':
      AppendNumber(text, time.tm_sec, digits);
      return true;
    case 't': {
      const char *word = GetLocaleItem(locale, time.tm_hour < 12 ? kAmWord : kPmWord);
      if (run >= 2) {
        text += word;
      } else if (word[0] != '\0') {
        text += word[0];
      }
      return true;
    }
    default:
      return false;
  }
}

std::string Expand(const char *picture, Kind kind, const std::tm &time, locale_t locale) {
  std::string text;
  bool quoted = false;
  for (const char *position = picture; *position != '\0';) {
    const char letter = *position;
    // A doubled quote writes one quote whether or not quoting is on, so "'o''clock'" writes
    // o'clock.
    if (letter == '\'') {
      if (position[1] == '\'') {
        text += '\'';
        position += 2;
      } else {
        quoted = !quoted;
        ++position;
      }
      continue;
    }
    if (!quoted) {
      const std::size_t run = RunLength(position, letter);
      const bool written = kind == Kind::kDate ? AppendDatePart(text, letter, run, time, locale)
                                               : AppendTimePart(text, letter, run, time, locale);
      // A letter with no meaning is copied alone, and the next one in its run is tested again on
      // the next pass.
      if (written) {
        position += run;
        continue;
      }
    }
    text += letter;
    ++position;
  }
  return text;
}

std::string LocaleFormat(Kind kind, const std::tm &time, locale_t locale) {
  char text[kLocaleTextSize];
  const char *format = GetLocaleItem(locale, kind == Kind::kDate ? kDatePicture : kTimePicture);
  // strftime_l returns 0 when the text does not fit in kLocaleTextSize, and the result is then the
  // empty text.
  const std::size_t length = strftime_l(text, sizeof text, format, &time, locale);
  return std::string(text, length);
}

int Format(char *buffer, int size, const std::tm &time, const char *picture, locale_t locale,
           Kind kind) {
  // A negative size, or a buffer missing for a positive size, returns 0 without touching anything.
  if (size < 0 || (size > 0 && buffer == nullptr)) return 0;
  // Emptied first, so any later return of 0 leaves the empty text in the buffer.
  if (size > 0) buffer[0] = '\0';
  if (!InRange(time)) return 0;
  const std::string text =
      picture != nullptr ? Expand(picture, kind, time, locale) : LocaleFormat(kind, time, locale);
  const std::size_t needed = text.size() + 1;
  // Size 0 only measures: "05/12" returns 6, which counts its NUL.
  if (size == 0) return static_cast<int>(needed);
  if (needed > static_cast<std::size_t>(size)) return 0;
  std::memcpy(buffer, text.c_str(), needed);
  return static_cast<int>(needed);
}

std::size_t ReadSetting(const char *name, char *buffer) {
  // `buffer` must hold kPictureSettingSize bytes; a value that cannot be read leaves the empty
  // text and length 0.
  if (!ReadConfigValue(name, buffer, kPictureSettingSize)) buffer[0] = '\0';
  return std::strlen(buffer);
}

}  // namespace

int FormatDateWithPicture(char *buffer, int size, const std::tm &time, const char *picture,
                          locale_t locale) {
  return Format(buffer, size, time, picture, locale, Kind::kDate);
}

int FormatTimeWithPicture(char *buffer, int size, const std::tm &time, const char *picture,
                          locale_t locale) {
  return Format(buffer, size, time, picture, locale, Kind::kTime);
}

std::size_t ReadShortDateSetting(char *buffer) {
  return ReadSetting(kShortDateSetting, buffer);
}

std::size_t ReadTimeFormatSetting(char *buffer) {
  return ReadSetting(kTimeFormatSetting, buffer);
}

}  // namespace kq::platform
