// The byte-size settings (ReplyLimit, InflateLimit): a decimal number of
// bytes from the environment, else the configuration file, else the default.
#include "platform/size_settings.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scoped_environment.h"

namespace kq::platform {
namespace {

// ParseSize accepts only a bare run of decimal digits that fits 64 bits and is above zero; a sign,
// surrounding space, a unit suffix, a hex prefix or a value one past UINT64_MAX all read as 0, and
// 0 itself stands for no value.
TEST(SizeSettings, OnlyWholeNumbersAboveZeroCount) {
  const struct {
    const char *text;
    uint64_t value;
  } cases[] = {
      {"1", 1},
      {"67108864", 67108864},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},  // one past the largest
      {"0", 0},
      {"", 0},
      {"-5", 0},
      {"+5", 0},
      {" 5", 0},
      {"5 ", 0},
      {"64M", 0},
      {"0x40", 0},
  };
  // The text is quoted in the failure message so the empty and space-padded cases can be told
  // apart.
  for (const auto &c : cases) EXPECT_EQ(ParseSize(c.text), c.value) << '"' << c.text << '"';
  // A null text reads as 0, like an empty one.
  EXPECT_EQ(ParseSize(nullptr), 0u);
}

TEST(SizeSettings, EnvironmentThenConfigurationThenDefault) {
  char pattern[] = "/tmp/kq_size_XXXXXX";
  // mkdtemp rewrites the X's in place, so pattern holds the new folder's path afterwards.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  // KQCONFIG names the configuration file inside that folder, which the loop below rewrites for
  // each case.
  test::ScopedEnvironment config("KQCONFIG", (folder / "kqapi.conf").c_str());
  // "many" shows that a set environment value that is no number gives the default rather than
  // falling back to the stored 1000, while an empty one does fall back; a stored 0 parses as no
  // value, so the default wins there too.
  const struct {
    const char *name;
    const char *environment;  // null: unset
    const char *stored;       // the configuration line's value; null: none
    uint64_t value;
  } cases[] = {
      {"neither", nullptr, nullptr, limits::kDefaultReplyLimit},
      {"stored", nullptr, "1000", 1000},
      {"environment over stored", "2000", "1000", 2000},
      {"an empty environment leaves the stored", "", "1000", 1000},
      {"an environment that is no number: the default", "many", "1000", limits::kDefaultReplyLimit},
      {"a stored value that is no number: the default", nullptr, "0", limits::kDefaultReplyLimit},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    {
      // trunc empties the file in each case, so a null stored value leaves no line at all rather
      // than the previous case's line.
      std::ofstream file(folder / "kqapi.conf", std::ios::trunc);
      if (c.stored != nullptr) file << "ReplyLimit=" << c.stored << "\n";
    }
    // Set inside the loop body so each case reads its own environment value; a null value leaves
    // the variable unset.
    test::ScopedEnvironment environment("KQREPLY_LIMIT", c.environment);
    EXPECT_EQ(ReadSizeSetting(kReplyLimitSetting), c.value);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kq::platform
