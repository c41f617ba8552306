// The user's language setting, read where the session core looks for the
// profile entry sLanguage of section intl.
#ifndef KQ_PLATFORM_PROFILE_H
#define KQ_PLATFORM_PROFILE_H

#include <cstddef>

namespace kq::platform {

// Name of the configuration value that overrides the environment.
inline constexpr char kProfileLanguageSetting[] = "Language";

// Writes the language into `buffer` (terminated, cut to size - 1 bytes):
// the configuration value "Language" when it exists, else the first of
// LC_ALL, LC_MESSAGES and LANG that is set and not empty (its language and
// territory only: "de_DE.UTF-8" gives "de_DE", "C.UTF-8" and "POSIX" give
// "C"), else `defaultText`
// (the empty text when null). Returns the length written.
std::size_t ProfileLanguage(const char *defaultText, char *buffer, std::size_t size);

}  // namespace kq::platform

#endif
