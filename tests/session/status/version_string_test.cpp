// Server version texts in their aligned form.
#include <string>

#include "session_fixture.h"

namespace kq::test {
namespace {

class VersionStringTest : public PrivateEnvironment {
 protected:
  // The session is needed because without one the text comes back unchanged, as the last test
  // shows.
  void SetUp() override {
    PrivateEnvironment::SetUp();
    ASSERT_EQ(KQInitialization(&control_, &status_), 0);
  }
  // Undoes SetUp in reverse order: the session ends before the base environment is torn down.
  void TearDown() override {
    KQTermination(&control_, &status_);
    PrivateEnvironment::TearDown();
  }
  KQControlStruct control_{};
  OwnedStatus status_;
};

TEST_F(VersionStringTest, AlignsTheNumbersAndLowersPatch) {
  // The major number is padded to width two with a space, and the later numbers are padded to two
  // digits with zeros. "Patch" is lowered to "patch", and other words such as "SP2" and "Build 12"
  // stay as they are.
  const std::pair<const char *, const char *> cases[] = {
      {"9.1.02 Patch 003", " 9.01.02 patch 003"},
      {"9.1", " 9.01"},
      {"19.5.3", "19.05.03"},
      {"7.6.04 SP2", " 7.06.04 SP2"},
      {"8.1 Build 12 Patch", " 8.01 Build 12 patch"},
      {"20.02.00", "20.02.00"},
  };
  for (auto [text, expected] : cases) EXPECT_STREQ(KQFormatVersionString(text), expected) << text;
}

TEST_F(VersionStringTest, ReturnsTheTextItselfWhenItIsNoVersion) {
  // Each case is refused: a major number of 0 or above 99, a lone number, a part above 99, a minus
  // sign, leading words, or an empty text. EXPECT_EQ checks that the same pointer comes back.
  const char *cases[] = {"0.1", "100.1", "9", "9.100", "9.1.100", "-1.2", "version 9.1", ""};
  for (const char *text : cases) EXPECT_EQ(KQFormatVersionString(text), text) << text;
  EXPECT_EQ(KQFormatVersionString(nullptr), nullptr);
}

TEST_F(VersionStringTest, CutsALongServerTextAt255Characters) {
  std::string text = "9.1.02 " + std::string(1000, 'v');
  // The leading space shifts the text by one, and the result stops at 255 characters.
  std::string expected = (" 9.01.02 " + std::string(1000, 'v')).substr(0, 255);
  EXPECT_EQ(std::string(KQFormatVersionString(text.c_str())), expected);
}

TEST(VersionStringWithoutSessionTest, ReturnsTheArgument) {
  const char text[] = "9.1.02";
  EXPECT_EQ(KQFormatVersionString(text), text);
}

}  // namespace
}  // namespace kq::test
