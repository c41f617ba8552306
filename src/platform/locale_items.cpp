/*
 * Maps the date and time code's own item numbers to nl_langinfo_l items of a locale that carries
 * the time and character-type categories. NewTimeLocale builds the locale, falling back to "C".
 * GetLocaleItem and LocaleCharSet read from it, and FreeTimeLocale releases it.
 */
#include "platform/locale_items.h"

#include <langinfo.h>

#include "platform/charset.h"

namespace kq::platform {

locale_t NewTimeLocale(const char *name) {
  // The character type travels with the time texts: it tells their set.
  constexpr int kCategories = LC_TIME_MASK | LC_CTYPE_MASK;
  // The empty name makes newlocale take the name from the environment.
  locale_t locale = newlocale(kCategories, name == nullptr ? "" : name, nullptr);
  // A name the system does not know falls back to "C".
  if (locale == nullptr) locale = newlocale(kCategories, "C", nullptr);
  return locale;
}

void FreeTimeLocale(locale_t locale) {
  if (locale != nullptr) freelocale(locale);
}

const char *GetLocaleItem(locale_t locale, int number) {
  // -1 means no item matched; the empty text is then returned.
  nl_item item = -1;
  if (number == kDateTimePicture) {
    item = D_T_FMT;
  } else if (number == kDatePicture) {
    item = D_FMT;
  } else if (number == kTimePicture) {
    item = T_FMT;
  } else if (number >= kFirstFullWeekday && number < kFirstFullWeekday + 7) {
    // Numbers run in the order of DAY_1 onward: kFirstFullWeekday + 0 is DAY_1, Sunday, and + 6 is
    // Saturday.
    item = DAY_1 + (number - kFirstFullWeekday);
  } else if (number >= kFirstShortWeekday && number < kFirstShortWeekday + 7) {
    item = ABDAY_1 + (number - kFirstShortWeekday);
  } else if (number >= kFirstFullMonth && number < kFirstFullMonth + 12) {
    item = MON_1 + (number - kFirstFullMonth);
  } else if (number >= kFirstShortMonth && number < kFirstShortMonth + 12) {
    item = ABMON_1 + (number - kFirstShortMonth);
  } else if (number == kAmWord) {
    item = AM_STR;
  } else if (number == kPmWord) {
    item = PM_STR;
  }
  if (item == -1 || locale == nullptr) return "";
  const char *text = nl_langinfo_l(item, locale);
  return text == nullptr ? "" : text;
}

int LocaleCharSet(locale_t locale) {
  if (locale == nullptr) return -1;
  // The codeset name of the locale is turned into this library's own character-set code.
  return CharSetCode(nl_langinfo_l(CODESET, locale));
}

}  // namespace kq::platform
