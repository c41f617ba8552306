// Locale items by the numbers the date and time code uses for them, over the
// C library's locales (newlocale, nl_langinfo_l). The texts are in the
// locale's own character set.
#ifndef KQ_PLATFORM_LOCALE_ITEMS_H
#define KQ_PLATFORM_LOCALE_ITEMS_H

#include <locale.h>

namespace kq::platform {

enum LocaleItem : int {
  kDateTimePicture = 1,  // strftime picture of a date and time
  kDatePicture = 2,
  kTimePicture = 3,
  kFirstFullWeekday = 6,    // 6 to 12, Sunday first
  kFirstShortWeekday = 13,  // 13 to 19
  kFirstFullMonth = 20,     // 20 to 31
  kFirstShortMonth = 32,    // 32 to 43
  kAmWord = 53,
  kPmWord = 54,
};

// The time locale of the process's environment (LC_ALL, LC_TIME, LANG; a
// name the system does not know gives the "C" locale), or the locale `name`
// names. Null only when not even "C" can be made. Release with FreeTimeLocale.
locale_t NewTimeLocale(const char *name = "");
void FreeTimeLocale(locale_t locale);

// The text of item `number` of `locale`; the empty text for a number that
// is no item. Valid while the locale lives.
const char *GetLocaleItem(locale_t locale, int number);

// The character-set code (platform/charset.h) of the locale's texts, or -1
// when the table does not know the set.
int LocaleCharSet(locale_t locale);

}  // namespace kq::platform

#endif
