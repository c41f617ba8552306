#include "crypto/openssl_context.h"

#include <cstring>
#include <string>

#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

using test::Bytes;
using test::FromHex;
using test::Hex;

// RFC 1321 and RFC 3174 test suites.
TEST(OpensslContextTest, DigestsMatchRfcVectors) {
  struct Case {
    std::string input;
    const char *md5;
    const char *sha1;
  } cases[] = {
      {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "d41d8cd98f00b204e9800998ecf8427e", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "8215ef0796a20bcaaae116d3876c664a", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const Case &c : cases) {
    std::uint8_t md5[16], sha1[20];
    ASSERT_TRUE(ComputeMd5Digest(c.input.data(), c.input.size(), md5));
    ASSERT_TRUE(ComputeSha1Digest(c.input.data(), c.input.size(), sha1));
    EXPECT_EQ(Hex(md5, 16), c.md5) << c.input;
    EXPECT_EQ(Hex(sha1, 20), c.sha1) << c.input;
  }
}

// RFC 2202 test cases 1 to 3 for HMAC-MD5.
TEST(OpensslContextTest, HmacMd5MatchesRfc2202) {
  struct Case {
    Bytes key;
    Bytes data;
    const char *mac;
  } cases[] = {
      {Bytes(16, 0x0b), test::ToBytes("Hi There"), "9294727a3638bb1c13f48ef8158bfc9d"},
      {test::ToBytes("Jefe"), test::ToBytes("what do ya want for nothing?"),
       "750c783e6ab0b503eaa86e310a5db738"},
      {Bytes(16, 0xaa), Bytes(50, 0xdd), "56be34521d144c88dbb8c733f0e8b3f6"},
      // A key longer than the block is digested first.
      {Bytes(80, 0xaa), test::ToBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "6b1ab7fe4bd7bf8f0b62e6ce61b9d0cd"},
  };
  for (const Case &c : cases) {
    std::uint8_t mac[16];
    ASSERT_TRUE(ComputeHmacMd5(c.key.data(), c.key.size(), c.data.data(), c.data.size(), mac));
    EXPECT_EQ(Hex(mac, 16), c.mac);
  }
}

TEST(OpensslContextTest, DesCbcComesFromThePrivateContext) {
  ASSERT_NE(LibraryContext(), nullptr);
  ASSERT_NE(DesCbcCipher(), nullptr);
  EXPECT_EQ(EVP_CIPHER_get_key_length(DesCbcCipher()), 8);
  // The application's default context is left as it was: without the legacy
  // provider loaded there, single DES cannot be fetched from it.
  EVP_CIPHER *fromDefault = EVP_CIPHER_fetch(nullptr, "DES-CBC", nullptr);
  EXPECT_EQ(fromDefault, nullptr);
  EVP_CIPHER_free(fromDefault);
}

}  // namespace
}  // namespace kq::crypto
