/*
 * Checks the Base64 encoder, the line-wrapping encoder and the decoder against the RFC 4648
 * vectors and Python's base64.encodebytes. The helpers Encode, Decode and Lines wrap the library
 * calls so that tests compare plain strings and byte vectors. Decode and Lines also release the
 * library's buffers with std::free, and Decode checks the zero byte written after the decoded
 * bytes.
 */
#include "crypto/base64.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

using test::Bytes;

std::string Encode(const Bytes &bytes, const char *suffix = nullptr) {
  // The buffer has room for the encoded text, the suffix and a terminator, and it starts filled
  // with '?'. After the resize to the first zero byte, any position the encoder left unwritten
  // before its terminator shows up in the result.
  std::string out(Base64EncodedLength(bytes.size()) + (suffix ? std::strlen(suffix) : 0) + 1, '?');
  EncodeBase64(bytes.data(), static_cast<std::uint32_t>(bytes.size()), suffix, out.data());
  out.resize(std::strlen(out.c_str()));
  return out;
}

Bytes Decode(const std::string &text) {
  unsigned char *bytes = nullptr;
  // count starts at -1 and bytes at null, so the checks below show whether the call set them.
  std::int32_t count = -1;
  EXPECT_EQ(KQDecodeBase64(text.c_str(), &bytes, &count), 0u);
  EXPECT_NE(bytes, nullptr);
  Bytes result(bytes, bytes + count);
  EXPECT_EQ(bytes[count], 0);  // a zero byte always follows the decoded bytes
  std::free(bytes);
  return result;
}

std::string Lines(const Bytes &bytes) {
  char *text = nullptr;
  EXPECT_EQ(KQEncodeBase64Lines(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &text), 0u);
  std::string result = text != nullptr ? text : "<null>";
  std::free(text);
  return result;
}

// RFC 4648 section 10.
TEST(Base64Test, Rfc4648Vectors) {
  const char *cases[][2] = {{"", ""},
                            {"f", "Zg=="},
                            {"fo", "Zm8="},
                            {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (auto &c : cases) {
    EXPECT_EQ(Encode(test::ToBytes(c[0])), c[1]);
    EXPECT_EQ(Decode(c[1]), test::ToBytes(c[0]));
  }
  EXPECT_EQ(Encode(test::ToBytes("fo"), "\n"), "Zm8=\n");
  EXPECT_EQ(Encode({}, "tail"), "tail");
}

TEST(Base64Test, LengthsOfTheFormsBuiltOnIt) {
  // 21 bytes are seven whole 3-byte groups, which give 7 × 4 = 28 characters and no padding.
  EXPECT_EQ(Encode(Bytes(21, 0xff)).size(), 28u);
  EXPECT_EQ(Encode(Bytes(21, 0xff)).find('='), std::string::npos);
  // 88 bytes are 29 groups plus one byte, so 30 × 4 = 120 characters, and the last quartet ends in
  // "==".
  std::string eightyEight = Encode(Bytes(88, 1));
  EXPECT_EQ(eightyEight.size(), 120u);
  EXPECT_EQ(eightyEight.substr(118), "==");
}

TEST(Base64Test, LineEncoderMatchesPythonEncodebytes) {
  // Random inputs of every length from 0 to 300, written one per line in hex.
  std::string hexLines;
  std::string ours;
  for (std::size_t n = 0; n <= 300; ++n) {
    Bytes input = test::PatternBytes(n, static_cast<std::uint32_t>(n) + 7);
    hexLines += test::Hex(input) + "\n";
    std::string text = Lines(input);
    // Newlines become '|' so that each input's wrapped output stays on one line, just as Python
    // prints it after the same replacement.
    for (char &c : text)
      if (c == '\n') c = '|';
    ours += text + "\n";
  }
  test::WriteFile(test::ScratchPath("inputs.txt"), test::ToBytes(hexLines));
  std::string python = test::Python(
      "import base64, sys\n"
      "for line in open(sys.argv[1]):\n"
      "    data = bytes.fromhex(line.strip())\n"
      "    print(base64.encodebytes(data).decode().replace('\\n', '|'))\n",
      test::ScratchPath("inputs.txt"));
  EXPECT_EQ(ours, python);
}

TEST(Base64Test, LineShapes) {
  // 57 bytes fill one 76-character line, and the newline makes 77. With 58 bytes, one byte 0x41 is
  // left for a second line, "QQ==" plus a newline.
  std::string one = Lines(Bytes(57, 0x41));
  EXPECT_EQ(one.size(), 77u);
  EXPECT_EQ(one.back(), '\n');
  std::string two = Lines(Bytes(58, 0x41));
  ASSERT_EQ(two.size(), 77u + 5u);
  EXPECT_EQ(two.substr(77), "QQ==\n");
  EXPECT_EQ(Lines({}), "");
}

TEST(Base64Test, DecoderPassesOverEverythingOutsideTheAlphabet) {
  Bytes input = test::PatternBytes(200, 3);
  std::string lines = Lines(input);
  std::string plain = Encode(input);
  // 200 bytes leave two after 66 groups, so the plain form ends in a single "=", which noPad
  // drops.
  std::string noPad = plain;
  noPad.erase(noPad.find('='));
  std::string spaced;
  // " \t\r\n" is inserted before every fifth character.
  for (std::size_t i = 0; i < plain.size(); ++i)
    spaced += std::string(i % 5 == 0 ? " \t\r\n" : "") + plain[i];
  for (const std::string &text : {lines, plain, noPad, spaced})
    EXPECT_EQ(Decode(text), input) << text;
  // Characters after a "=" are decoded as if it were not there.
  EXPECT_EQ(Decode("Zg==Zm9v"), Decode("ZgZm9v"));
  // 4k alphabet characters give 3k bytes; one more character adds nothing.
  EXPECT_EQ(Decode("QUJD").size(), 3u);
  // A lone fifth character carries only six bits, which is not enough for a byte.
  EXPECT_EQ(Decode("QUJDR"), Decode("QUJD"));
  // The bytes 0x7F and 0xFF are passed over like any other byte outside.
  EXPECT_EQ(Decode("QU\x7f"
                   "JD\xff"),
            Decode("QUJD"));
}

TEST(Base64Test, EmptyTextGivesOneZeroByte) {
  unsigned char *bytes = nullptr;
  // count starts non-zero to show that empty text resets it.
  std::int32_t count = 5;
  ASSERT_EQ(KQDecodeBase64("", &bytes, &count), 0u);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(bytes[0], 0);
  std::free(bytes);
}

TEST(Base64Test, MissingPointersAreRefused) {
  std::int32_t count = 5;
  // Without the output pointer the decoder still returns 9015 and sets count to 0. The line
  // encoder gives the same code when both of its pointers are missing.
  EXPECT_EQ(KQDecodeBase64("QUJD", nullptr, &count), 9015u);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(KQEncodeBase64Lines(nullptr, 3, nullptr), 9015u);
}

}  // namespace
}  // namespace kq::crypto
