/*
 * Checks where the crypto settings get their values: built-in defaults, then lines of the file
 * named by KQCONFIG, then KQCRYPTO_ environment variables. Values that do not parse fall back to
 * the built-ins. After each change to the file or the environment, ReloadCryptoSettingsForTesting
 * is called before any value is read. The fixture gives each test an empty scratch file and
 * afterwards restores the process's KQCONFIG.
 */
#include "crypto/crypto_settings.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

// Each test starts from a configuration file of its own and no overrides.
class CryptoSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    // The caller's KQCONFIG is saved so that TearDown can restore it once the test has pointed it
    // at a scratch file.
    const char *previous = std::getenv("KQCONFIG");
    if (previous != nullptr) previousConfig_ = previous;
    configPath_ = test::ScratchPath("settings.conf");
    // An empty file makes every setting start from its built-in value.
    test::WriteFile(configPath_, {});
    setenv("KQCONFIG", configPath_.c_str(), 1);
    ReloadCryptoSettingsForTesting();
  }
  void TearDown() override {
    // Each override variable these tests may set is cleared. The settings are then reloaded so
    // that later tests see the defaults again.
    for (const char *name : {"KQCRYPTO_SALT_IV", "KQCRYPTO_PASSWORD_KEY_B", "KQCRYPTO_KEY_TEXT",
                             "KQCRYPTO_ENTRY_SCRAMBLE_KEY", "KQCRYPTO_SCRAMBLE_KEY_DIVISOR"})
      unsetenv(name);
    if (previousConfig_.empty())
      unsetenv("KQCONFIG");
    else
      setenv("KQCONFIG", previousConfig_.c_str(), 1);
    ReloadCryptoSettingsForTesting();
  }
  void Configure(const std::string &lines) {
    test::WriteFile(configPath_, test::ToBytes(lines));
    ReloadCryptoSettingsForTesting();
  }
  std::string configPath_;
  std::string previousConfig_;
};

std::string HexOf(const SecretBytes<kSaltIvBytes> &iv) {
  return test::Hex(iv.bytes, kSaltIvBytes);
}

TEST_F(CryptoSettingsTest, DefaultsAreTheBuiltInValues) {
  // The built-in values are compared as hex text. The key text and the label are checked only by
  // length.
  EXPECT_EQ(HexOf(SaltIv()), "db1eb9a4e6032e83");
  SecretBytes<kPasswordKeyBytes> a = BuiltInPasswordKey(PasswordKeyRole::A);
  EXPECT_EQ(test::Hex(a.bytes, kPasswordKeyBytes),
            "c82e4e990c17cf5321469cf1853377e01673f4f97170e575");
  EXPECT_EQ(std::string(BuiltInKeyText().text).size(), 20u);
  EXPECT_EQ(std::string(ScrambleLabel().text).size(), 25u);
  EXPECT_EQ(EntryScrambleKey(), 911922106u);
  EXPECT_EQ(ServerSettingScrambleKey(), 826865123u);
  ScrambleKeyConstants constants = ScrambleKeyDerivation();
  EXPECT_EQ(constants.start, 1014007);
  EXPECT_EQ(constants.multiplier, 1103.0);
  EXPECT_EQ(constants.divisor, 7.0);
}

TEST_F(CryptoSettingsTest, ConfigurationThenEnvironmentOverride) {
  Configure(
      "CryptoSaltIV=0011223344556677\nCryptoEntryScrambleKey=42\nCryptoKeyText=sixteen-or-more-"
      "characters\n");
  EXPECT_EQ(HexOf(SaltIv()), "0011223344556677");
  EXPECT_EQ(EntryScrambleKey(), 42u);
  EXPECT_STREQ(BuiltInKeyText().text, "sixteen-or-more-characters");

  // For the salt IV the environment variable wins over the file, while the entry scramble key
  // still comes from the file.
  setenv("KQCRYPTO_SALT_IV", "8899aabbccddeeff", 1);
  ReloadCryptoSettingsForTesting();
  EXPECT_EQ(HexOf(SaltIv()), "8899aabbccddeeff");
  EXPECT_EQ(EntryScrambleKey(), 42u);
}

TEST_F(CryptoSettingsTest, UnparsableValuesFallBack) {
  // Each value here is refused: a salt IV of four hex digits, a negative scramble key, a
  // five-character key text, a key B that is not hexadecimal, and a divisor of zero. Each result
  // then equals its built-in value.
  Configure("CryptoSaltIV=0011\nCryptoEntryScrambleKey=-3\nCryptoKeyText=short\n");
  setenv("KQCRYPTO_PASSWORD_KEY_B", "not hexadecimal at all, nor 48 digits long", 1);
  setenv("KQCRYPTO_SCRAMBLE_KEY_DIVISOR", "0", 1);
  ReloadCryptoSettingsForTesting();
  EXPECT_EQ(HexOf(SaltIv()), "db1eb9a4e6032e83");
  EXPECT_EQ(EntryScrambleKey(), 911922106u);
  EXPECT_EQ(std::string(BuiltInKeyText().text).size(), 20u);
  SecretBytes<kPasswordKeyBytes> b = BuiltInPasswordKey(PasswordKeyRole::B);
  EXPECT_EQ(test::Hex(b.bytes, kPasswordKeyBytes),
            "b083c1c0c7a402200998cad990aedfbd80b8a0515fb49015");
  EXPECT_EQ(ScrambleKeyDerivation().divisor, 7.0);
}

}  // namespace
}  // namespace kq::crypto
