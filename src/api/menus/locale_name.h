// The parts of a locale name ("language_country.codeset@modifier"), from
// which localized menu-file names are made.
#ifndef KQ_API_MENUS_LOCALE_NAME_H
#define KQ_API_MENUS_LOCALE_NAME_H

namespace kq::api {

// The longest locale the split keeps (a control record's locale).
inline constexpr int kLocaleNameLimit = 64;

// The parts point into `text`, a private copy; each is null when absent and
// never empty.
struct SplitLocale {
  char text[kLocaleNameLimit + 1];
  const char *language;
  const char *country;
  const char *codeSet;
  const char *modifier;
};

// Splits `locale` (null or empty: no parts) into `out`: the language up to
// the first "_" (the whole name when there is none), the country up to the
// next ".", the code set up to the next "@", the modifier up to a line end.
// Each part is looked for only when the one before it was found. Returns
// 0, or -1 when `out` is null.
int SplitLocaleName(const char *locale, SplitLocale *out);

}  // namespace kq::api

#endif
