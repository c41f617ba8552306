/*
 * Checks the stored form that HashPassword writes back into the caller's buffer. The form is a
 * 28-character base64 text without '=' padding, and bytes 29 and 30 of the buffer stay zero. A
 * Python script decodes it and checks that it holds a salt followed by the MD5 of salt and
 * password. Further tests check that two hashes of one password differ, that ComputePasswordHash
 * shortens an over-long password to 30 characters in place, and that a null buffer is refused.
 */
#include "crypto/password_hash.h"

#include <cstring>
#include <string>

#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

// Hashes each password and lets Python recompute MD5 over the decoded salt and
// the password cut at 30 bytes and padded with tabs.
TEST(PasswordHashTest, FormVerifiedByRecomputation) {
  const std::string passwords[] = {"",
                                   "secret",
                                   std::string(29, 'p'),
                                   std::string(30, 'q'),
                                   std::string(31, 'r'),
                                   "tab\tand space",
                                   std::string(40, 'z')};
  std::string lines;
  for (const std::string &password : passwords) {
    // The zeroed 64-byte buffer fits the longest password, 40 characters, with room for the
    // 28-character form, and memcpy leaves a terminating zero after every password here.
    char buffer[64] = {};
    std::memcpy(buffer, password.data(), password.size());
    ASSERT_EQ(HashPassword(buffer), 0u);
    std::string form = buffer;
    // Twenty-eight base64 characters with no '=' decode to exactly 28 × 6 / 8 = 21 bytes, which
    // the script splits into a 5-byte salt and a 16-byte digest.
    EXPECT_EQ(form.size(), 28u);
    EXPECT_EQ(form.find('='), std::string::npos);
    EXPECT_EQ(buffer[29], '\0');
    EXPECT_EQ(buffer[30], '\0');
    // The password goes out as hex, so an empty password and one with a tab survive the script's
    // split at the first space.
    lines += test::Hex(test::ToBytes(password)) + " " + form + "\n";
  }
  test::WriteFile(test::ScratchPath("hashes.txt"), test::ToBytes(lines));
  std::string verdicts = test::Python(
      "import base64, hashlib, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    hexpw, _, form = line.rstrip('\\n').partition(' ')\n"
      "    pw = bytes.fromhex(hexpw)[:30].ljust(30, b'\\t')\n"
      "    raw = base64.b64decode(form)\n"
      "    print(len(raw) == 21 and hashlib.md5(raw[:5] + pw).digest() == raw[5:])\n",
      test::ScratchPath("hashes.txt"));
  std::string expected;
  // The script prints one verdict per line, so every password adds one "True".
  for (std::size_t i = 0; i < std::size(passwords); ++i) expected += "True\n";
  EXPECT_EQ(verdicts, expected);
}

TEST(PasswordHashTest, FreshSaltEachTime) {
  // Thirty-one bytes hold the 28-character form plus its terminator; the rest of each array is
  // zeroed by the initialiser.
  char first[31] = "same", second[31] = "same";
  ASSERT_EQ(HashPassword(first), 0u);
  ASSERT_EQ(HashPassword(second), 0u);
  EXPECT_STRNE(first, second);
}

TEST(PasswordHashTest, LongPasswordIsCutInPlace) {
  char buffer[40];
  std::memset(buffer, 'x', 39);
  buffer[39] = '\0';
  std::uint8_t hash[kHashBytes];
  // ComputePasswordHash ends the caller's 39-character string after 30 characters.
  ASSERT_EQ(ComputePasswordHash(buffer, hash), 0u);
  EXPECT_EQ(std::strlen(buffer), 30u);
  // A null buffer gives status 9015 instead of a hash.
  EXPECT_EQ(HashPassword(nullptr), 9015u);
}

}  // namespace
}  // namespace kq::crypto
