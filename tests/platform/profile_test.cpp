/*
 * Tests the order in which ProfileLanguage picks a language. A configuration setting wins and is
 * taken as written; otherwise LC_ALL, LC_MESSAGES, then LANG are used with the codeset and
 * modifier removed and C or POSIX read as "C", and empty ones are skipped; last comes the
 * fallback. KQCONFIG points into a temporary folder, and the four variables are restored at the
 * end.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/config_store.h"

namespace kq::platform {
namespace {

TEST(ProfileLanguage, SettingThenEnvironmentThenDefault) {
  const char *names[] = {"KQCONFIG", "LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[4];
  bool had[4];
  // Saves the four variables, telling unset from empty, so they can be restored after the cases.
  for (int i = 0; i < 4; ++i) {
    const char *value = std::getenv(names[i]);
    had[i] = value != nullptr;
    if (had[i]) saved[i] = value;
  }
  char folder[] = "/tmp/kq_profile_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  setenv("KQCONFIG", (std::string(folder) + "/kqapi.conf").c_str(), 1);

  struct Case {
    const char *setting;  // null: no configuration value
    const char *lcAll;
    const char *lcMessages;
    const char *lang;
    const char *expected;
  } cases[] = {
      {"fra", "de_DE.UTF-8", "it_IT", "es_ES", "fra"},
      {nullptr, "de_DE.UTF-8", "it_IT", "es_ES", "de_DE"},
      {nullptr, "C.UTF-8", "it_IT", "es_ES", "C"},
      {nullptr, "POSIX", nullptr, nullptr, "C"},
      {nullptr, nullptr, "sr_RS@latin", nullptr, "sr_RS"},
      {"de_DE.UTF-8", nullptr, nullptr, nullptr, "de_DE.UTF-8"},  // a setting is taken as written
      {nullptr, "", "it_IT", "es_ES", "it_IT"},
      {nullptr, nullptr, nullptr, "es_ES", "es_ES"},
      {nullptr, nullptr, "", "", "fallback"},
      {"", "de_DE", nullptr, nullptr, ""},  // an empty setting still overrides
  };
  for (const Case &c : cases) {
    if (c.setting != nullptr) {
      ASSERT_TRUE(WriteConfigValue(kProfileLanguageSetting, c.setting));
    } else {
      // Removing a setting that is absent is also expected to succeed, as in the later cases.
      ASSERT_TRUE(RemoveConfigValue(kProfileLanguageSetting));
    }
    const char *values[] = {c.lcAll, c.lcMessages, c.lang};
    for (int i = 0; i < 3; ++i) {
      if (values[i] == nullptr) {
        unsetenv(names[i + 1]);
      } else {
        setenv(names[i + 1], values[i], 1);
      }
    }
    char buffer[65];
    // The return value is the length of the text written to the buffer.
    std::size_t length = ProfileLanguage("fallback", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, std::string(c.expected).size());
  }
  // Cut to the buffer.
  ASSERT_TRUE(WriteConfigValue(kProfileLanguageSetting, "English_United States.1252"));
  char small[8];
  // "English_United States.1252" is cut to 7 characters plus the NUL in 8 bytes; a null fallback
  // is accepted here because a setting exists.
  EXPECT_EQ(ProfileLanguage(nullptr, small, sizeof small), 7u);
  EXPECT_STREQ(small, "English");

  // Each variable gets its saved value back, or is unset if it was absent before.
  for (int i = 0; i < 4; ++i) {
    if (had[i]) {
      setenv(names[i], saved[i].c_str(), 1);
    } else {
      unsetenv(names[i]);
    }
  }
  std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace
}  // namespace kq::platform
