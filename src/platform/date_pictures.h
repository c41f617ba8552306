// The user's date and time formats: dates and times written with pictures
// of the dd/MM/yyyy and HH:mm:ss kind, and the user's own short-date and
// time pictures.
//
// Picture letters of a date: d day, dd day of two digits, ddd and dddd the
// short and full weekday name, M, MM, MMM, MMMM the month likewise, y, yy
// the year's last digits, yyy and longer the full year, g the era. Of a
// time: h and hh the hour of 12, H and HH of 24, m and mm minutes, s and ss
// seconds, t and tt the first letter of the AM or PM word and the word.
// Text between single quotes is copied (two quotes write one); every other
// character is copied as it is.
#ifndef KQ_PLATFORM_DATE_PICTURES_H
#define KQ_PLATFORM_DATE_PICTURES_H

#include <locale.h>

#include <cstddef>
#include <ctime>

namespace kq::platform {

// Writes the date (or time) of `time` by `picture` into `buffer` of `size`
// bytes, names taken from `locale`. A null picture writes the locale's own
// date (or time) format. Returns the bytes written with the terminating
// NUL; 0 when the text does not fit (the buffer then holds the empty text)
// or a member of `time` is out of its range; with `size` 0, the size the
// text needs.
int FormatDateWithPicture(char *buffer, int size, const std::tm &time, const char *picture,
                          locale_t locale);
int FormatTimeWithPicture(char *buffer, int size, const std::tm &time, const char *picture,
                          locale_t locale);

// The user's short-date and time pictures: the configuration values
// "sShortDate" and "sTimeFormat". Write the picture into `buffer` (256
// bytes) and return its length; the empty text and 0 when none is set.
inline constexpr std::size_t kPictureSettingSize = 256;
std::size_t ReadShortDateSetting(char *buffer);
std::size_t ReadTimeFormatSetting(char *buffer);

}  // namespace kq::platform

#endif
