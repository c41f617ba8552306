/*
 * Tests that EncryptCharData and DecryptCharData round-trip text through base64 laid out in lines
 * of 76 characters, with or without a 16-byte digest in front. Encrypt and Decrypt wrap the C
 * calls: they check the status and copy and free the malloc'd output. Lines splits the text so
 * each line's length can be checked. The cases cover line layout and decoded length, a fresh salt
 * on each call, which characters of the key text count, tampered bytes, missing or short
 * arguments, and ComputeMd5.
 */
#include "crypto/text_encryption.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/base64.h"
#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

const char kKeyText[] = "0123456789abcdefGHIJ";

// Any nonzero status is reported by EXPECT_EQ, and a null output then reads as an empty string.
std::string Encrypt(std::int32_t digest, const std::string &clear, const char *key = kKeyText) {
  char *out = nullptr;
  EXPECT_EQ(EncryptCharData(digest, clear.c_str(), key, &out), 0u);
  std::string text = out != nullptr ? out : "";
  std::free(out);
  return text;
}

// A failed call must leave the output null. Only on status 0 is the text copied and freed.
CryptoStatus Decrypt(std::int32_t digest, const std::string &text, std::string *clear,
                     const char *key = kKeyText) {
  char *out = nullptr;
  CryptoStatus status = DecryptCharData(digest, text.c_str(), key, &out);
  if (status == 0) {
    *clear = out;
    std::free(out);
  } else {
    EXPECT_EQ(out, nullptr);
  }
  return status;
}

// Always pushes the piece after the last newline. "ab\ncd" gives {"ab", "cd"}, and a trailing
// newline gives an empty last line.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  lines.push_back(text.substr(start));
  return lines;
}

TEST(TextEncryptionTest, EmptyTextShapes) {
  std::vector<std::string> withDigest = Lines(Encrypt(1, ""));
  ASSERT_EQ(withDigest.size(), 2u);
  // 64 decoded bytes make 88 characters: a full line of 76, then 12 ending in two '=' pads.
  EXPECT_EQ(withDigest[0].size(), 76u);
  EXPECT_EQ(withDigest[1].size(), 12u);
  EXPECT_EQ(withDigest[1].substr(10), "==");
  std::vector<std::string> without = Lines(Encrypt(0, ""));
  ASSERT_EQ(without.size(), 1u);
  // Without the digest there are 48 bytes, which is exactly 64 characters with no padding.
  EXPECT_EQ(without[0].size(), 64u);
}

TEST(TextEncryptionTest, LineShapesAndRoundTrip) {
  for (std::size_t n : {0u, 1u, 11u, 12u, 43u, 44u, 200u, 1000u}) {
    std::string clear = std::string(n, 'c');
    for (std::int32_t digest : {0, 1}) {
      std::string text = Encrypt(digest, clear);
      std::vector<std::string> lines = Lines(text);
      EXPECT_NE(text.back(), '\n');
      for (std::size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_EQ(lines[i].size(), 76u);
      EXPECT_GE(lines.back().size(), 1u);
      EXPECT_LE(lines.back().size(), 76u);
      if (digest == 1) {
        EXPECT_GE(lines.size(), 2u);
      } else if (n <= 11) {
        EXPECT_EQ(lines.size(), 1u) << n;
      }
      // Decoded length: 16 digest bytes, then |S| + 32.
      unsigned char *bytes = nullptr;
      std::int32_t count = 0;
      ASSERT_EQ(KQDecodeBase64(text.c_str(), &bytes, &count), 0u);
      std::free(bytes);
      EXPECT_EQ(static_cast<std::size_t>(count),
                (digest ? 16u : 0u) + 8 * ((n + 4) / 8 + 1) + 8 + 32);
      std::string back;
      ASSERT_EQ(Decrypt(digest, text, &back), 0u);
      EXPECT_EQ(back, clear);
    }
  }
}

TEST(TextEncryptionTest, FreshSaltAndLineFeedsDoNotMatter) {
  std::string clear =
      "<entry><field id=\"8\">value</field></entry> and more text to need three lines of base64...";
  std::string a = Encrypt(1, clear), b = Encrypt(1, clear);
  // Two encryptions of the same text differ, yet both must decrypt.
  EXPECT_NE(a, b);
  std::string joined;
  for (char c : a)
    if (c != '\n') joined += c;
  std::string broken;
  for (std::size_t i = 0; i < joined.size(); ++i)
    broken += joined.substr(i, 1) + (i % 10 == 9 ? "\n" : "");
  for (const std::string &text : {a, b, joined, broken}) {
    std::string back;
    ASSERT_EQ(Decrypt(1, text, &back), 0u);
    EXPECT_EQ(back, clear);
  }
}

TEST(TextEncryptionTest, KeyTextsDigestAndFlags) {
  std::string clear = "source identifier";
  std::string text = Encrypt(1, clear);
  std::string back;
  // Only the first 16 characters of the key text take effect.
  EXPECT_EQ(Decrypt(1, text, &back, "0123456789abcdefXYZW"), 0u);
  EXPECT_EQ(back, clear);
  // Changing the sixteenth character gives 9004, not the 9016 of a failed digest.
  EXPECT_EQ(Decrypt(1, text, &back, "0123456789abcdeFGHIJ"), 9004u);  // the digest still matches

  // Any altered decoded byte fails the digest.
  unsigned char *bytes = nullptr;
  std::int32_t count = 0;
  ASSERT_EQ(KQDecodeBase64(text.c_str(), &bytes, &count), 0u);
  // Flips one bit in every seventh decoded byte, re-encodes, then restores the byte, so each pass
  // alters only one byte.
  for (std::int32_t i = 0; i < count; i += 7) {
    bytes[i] ^= 0x10;
    char *altered = nullptr;
    ASSERT_EQ(KQEncodeBase64Lines(bytes, static_cast<std::uint32_t>(count), &altered), 0u);
    EXPECT_EQ(Decrypt(1, altered, &back), 9016u) << i;
    std::free(altered);
    bytes[i] ^= 0x10;
  }
  std::free(bytes);

  EXPECT_EQ(Decrypt(1, "", &back), 9016u);
  // Sixteen zero bytes are only as long as a digest and still fail with 9016.
  EXPECT_EQ(Decrypt(1, "AAAAAAAAAAAAAAAAAAAAAA==", &back), 9016u);  // 16 bytes
  ASSERT_EQ(Decrypt(0, "", &back), 0u);
  EXPECT_EQ(back, "");
  // The flag must match.
  EXPECT_EQ(Decrypt(1, Encrypt(0, clear), &back), 9016u);
  EXPECT_EQ(Decrypt(0, text, &back), 9004u);
}

TEST(TextEncryptionTest, MissingArgumentsAndShortKeyTexts) {
  char *out = nullptr;
  EXPECT_EQ(EncryptCharData(1, nullptr, kKeyText, &out), 9015u);
  EXPECT_EQ(EncryptCharData(1, "x", nullptr, &out), 9015u);
  EXPECT_EQ(DecryptCharData(1, "x", kKeyText, nullptr), 9015u);
  // A 15-character key text gives 9014 and leaves the output null.
  EXPECT_EQ(EncryptCharData(1, "x", "fifteen-chars..", &out), 9014u);
  EXPECT_EQ(out, nullptr);
}

TEST(TextEncryptionTest, Md5OfAbc) {
  std::uint8_t digest[16];
  ASSERT_EQ(ComputeMd5(reinterpret_cast<const std::uint8_t *>("abc"), 3, digest), 0u);
  // The widely used MD5 value of "abc".
  EXPECT_EQ(test::Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace kq::crypto
