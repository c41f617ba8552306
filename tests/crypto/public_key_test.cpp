/*
 * Checks the RSA public-key functions against the openssl command line. Suite setup makes one key,
 * keeps its 84-byte modulus as the public record's bytes, and renders the private key with
 * FormatPrivateKey as a zero-terminated text. The tests cover four areas: OAEP encryption and
 * decryption in both directions against pkeyutl, and refusals that leave outputs unallocated. They
 * also cover generating a fresh pair and destroying it, and the fact that only key type 4 is
 * served.
 */
#include "crypto/public_key.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/pem.h>

#include "crypto_test_util.h"

namespace kq::crypto {
namespace {

using test::Bytes;

// A 672-bit key with exponent 3 made by the openssl command line, once.
class PublicKeyTest : public testing::Test {
 protected:
  // Static setup runs once before the suite's first test, so every test shares the key file, the
  // modulus and the private text.
  static void SetUpTestSuite() {
    pemPath_ = test::ScratchPath("rsa672.pem");
    int status = 0;
    // Standard error is merged into the captured output, so a failed generation's messages appear
    // in the assertion.
    std::string messages = test::Run(
        "openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:672 "
        "-pkeyopt rsa_keygen_pubexp:3 -out " +
            pemPath_ + " 2>&1",
        &status);
    ASSERT_EQ(status, 0) << messages;
    std::string modulus = test::Run("openssl rsa -in " + pemPath_ + " -noout -modulus");
    ASSERT_EQ(modulus.rfind("Modulus=", 0), 0u);
    // The output has the form "Modulus=<hex>" and a line feed; the hex between the 8-character
    // prefix and the first line feed becomes the modulus bytes.
    modulus_ = test::FromHex(modulus.substr(8, modulus.find('\n') - 8));
    // d and n of the same key as the library's private-key text.
    FILE *file = std::fopen(pemPath_.c_str(), "r");
    ASSERT_NE(file, nullptr);
    EVP_PKEY *key = PEM_read_PrivateKey(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    ASSERT_NE(key, nullptr);
    // The caller owns the returned text: it is copied into privateText_ before std::free releases
    // it.
    char *text = FormatPrivateKey(key);
    EVP_PKEY_free(key);
    ASSERT_NE(text, nullptr);
    privateText_ = text;
    std::free(text);
  }

  // The record points into modulus_ without copying, so it stays valid only as long as the suite's
  // static data does.
  static PPKeyRecord PublicRecord(std::int32_t type = 4) {
    return PPKeyRecord{type, modulus_.data(), static_cast<std::uint32_t>(modulus_.size())};
  }
  static PPKeyRecord PrivateRecord(std::int32_t type = 4) {
    // The length includes the terminating zero, matching the private record that GenPPKeyPair
    // produces.
    return PPKeyRecord{type, reinterpret_cast<std::uint8_t *>(privateText_.data()),
                       static_cast<std::uint32_t>(privateText_.size() + 1)};
  }

  static std::string pemPath_;
  static Bytes modulus_;
  static std::string privateText_;
};

std::string PublicKeyTest::pemPath_;
Bytes PublicKeyTest::modulus_;
std::string PublicKeyTest::privateText_;

TEST_F(PublicKeyTest, EncryptionDecryptsWithOpensslPkeyutl) {
  // A 672-bit modulus is 84 bytes, so every ciphertext under this key is also 84 bytes.
  ASSERT_EQ(modulus_.size(), 84u);
  Bytes secret = test::PatternBytes(40, 77);
  PPKeyRecord publicKey = PublicRecord();
  std::uint8_t *out = nullptr;
  std::uint32_t outLength = 0;
  ASSERT_EQ(PublicKeyEncrypt(nullptr, &publicKey, secret.data(), 40, &out, &outLength), 0u);
  ASSERT_EQ(outLength, 84u);
  test::WriteFile(test::ScratchPath("oaep.bin"), Bytes(out, out + outLength));
  std::free(out);
  int status = 0;
  // pkeyutl is told SHA-1 for both the OAEP digest and MGF1, matching the padding PublicKeyEncrypt
  // produced.
  std::string messages = test::Run(
      "openssl pkeyutl -decrypt -inkey " + pemPath_ +
          " -pkeyopt rsa_padding_mode:oaep -pkeyopt rsa_oaep_md:sha1 -pkeyopt rsa_mgf1_md:sha1"
          " -in " +
          test::ScratchPath("oaep.bin") + " -out " + test::ScratchPath("oaep.out") + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << messages;
  EXPECT_EQ(test::ReadFile(test::ScratchPath("oaep.out")), secret);
}

TEST_F(PublicKeyTest, DecryptionReadsWhatOpensslPkeyutlEncrypted) {
  Bytes secret = test::PatternBytes(40, 78);
  test::WriteFile(test::ScratchPath("plain.bin"), secret);
  int status = 0;
  // Only OAEP mode is named here, so pkeyutl uses its default digest, and PublicKeyDecrypt must
  // read the result.
  std::string messages = test::Run(
      "openssl pkeyutl -encrypt -inkey " + pemPath_ + " -pkeyopt rsa_padding_mode:oaep -in " +
          test::ScratchPath("plain.bin") + " -out " + test::ScratchPath("sealed.bin") + " 2>&1",
      &status);
  ASSERT_EQ(status, 0) << messages;
  Bytes sealed = test::ReadFile(test::ScratchPath("sealed.bin"));
  PPKeyRecord privateKey = PrivateRecord();
  std::uint8_t *out = nullptr;
  std::uint32_t outLength = 0;
  ASSERT_EQ(PublicKeyDecrypt(nullptr, &privateKey, sealed.data(),
                             static_cast<std::uint32_t>(sealed.size()), &out, &outLength),
            0u);
  EXPECT_EQ(Bytes(out, out + outLength), secret);
  std::free(out);
  // An altered ciphertext fails.
  sealed[10] ^= 1;
  EXPECT_EQ(PublicKeyDecrypt(nullptr, &privateKey, sealed.data(),
                             static_cast<std::uint32_t>(sealed.size()), &out, &outLength),
            9005u);
}

TEST_F(PublicKeyTest, RefusalsAllocateNothing) {
  Bytes data(43, 5);
  std::uint8_t *out = nullptr;
  std::uint32_t outLength = 0;
  PPKeyRecord publicKey = PublicRecord();
  EXPECT_EQ(PublicKeyEncrypt(nullptr, &publicKey, data.data(), 43, &out, &outLength),
            9005u);  // above k - 42
  // Every type other than 4 is refused with 9006 in both directions, whatever the key bytes.
  for (std::int32_t type : {5, 6, 0, -1}) {
    PPKeyRecord wrongPublic = PublicRecord(type), wrongPrivate = PrivateRecord(type);
    EXPECT_EQ(PublicKeyEncrypt(nullptr, &wrongPublic, data.data(), 40, &out, &outLength), 9006u);
    EXPECT_EQ(PublicKeyDecrypt(nullptr, &wrongPrivate, data.data(), 40, &out, &outLength), 9006u);
  }
  PPKeyRecord a{0, nullptr, 0}, b{0, nullptr, 0};
  EXPECT_EQ(GenPPKeyPair(nullptr, 5, &a, &b), 9006u);
  EXPECT_EQ(GenPPKeyPair(nullptr, 6, &a, &b), 9006u);
  // No refusal stored an allocation, so a and out are still null and nothing needs freeing.
  EXPECT_EQ(a.keyBytes, nullptr);
  EXPECT_EQ(out, nullptr);
  // A server's public key that is no modulus at all.
  Bytes zero(84, 0), tiny{5};
  for (Bytes *modulus : {&zero, &tiny}) {
    PPKeyRecord bogus{4, modulus->data(), static_cast<std::uint32_t>(modulus->size())};
    EXPECT_EQ(PublicKeyEncrypt(nullptr, &bogus, data.data(), 40, &out, &outLength), 9005u);
  }
  // A private text lacking the line feed that separates its two hex parts is refused with 9005.
  std::string noLineFeed = "ABCDEF0123";
  PPKeyRecord broken{4, reinterpret_cast<std::uint8_t *>(noLineFeed.data()),
                     static_cast<std::uint32_t>(noLineFeed.size() + 1)};
  EXPECT_EQ(PublicKeyDecrypt(nullptr, &broken, data.data(), 84, &out, &outLength), 9005u);
}

TEST_F(PublicKeyTest, GeneratedPairRoundTrips) {
  PPKeyRecord publicKey{0, nullptr, 0}, privateKey{0, nullptr, 0};
  ASSERT_EQ(GenPPKeyPair(nullptr, 4, &publicKey, &privateKey), 0u);
  EXPECT_EQ(publicKey.keyType, 4);
  EXPECT_EQ(publicKey.keyLength, 84u);
  // The private text is uppercase hex in two parts separated by one line feed, followed by a zero
  // byte that keyLength counts. The part after the line feed equals the public modulus.
  std::string text(reinterpret_cast<char *>(privateKey.keyBytes), privateKey.keyLength - 1);
  EXPECT_EQ(privateKey.keyBytes[privateKey.keyLength - 1], 0);
  std::size_t lineFeed = text.find('\n');
  ASSERT_NE(lineFeed, std::string::npos);
  EXPECT_EQ(text.find('\n', lineFeed + 1), std::string::npos);
  for (char c : text) {
    if (c == '\n') continue;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'A' && c <= 'F')) << c;
  }
  EXPECT_EQ(test::FromHex(text.substr(lineFeed + 1)),
            Bytes(publicKey.keyBytes, publicKey.keyBytes + 84));

  Bytes secret = test::PatternBytes(40, 1);
  std::uint8_t *sealed = nullptr, *opened = nullptr;
  std::uint32_t sealedLength = 0, openedLength = 0;
  ASSERT_EQ(PublicKeyEncrypt(nullptr, &publicKey, secret.data(), 40, &sealed, &sealedLength), 0u);
  ASSERT_EQ(PublicKeyDecrypt(nullptr, &privateKey, sealed, sealedLength, &opened, &openedLength),
            0u);
  EXPECT_EQ(Bytes(opened, opened + openedLength), secret);
  std::free(sealed);
  std::free(opened);

  // Null records are accepted with status 0, and destroying a real pair resets each record to type
  // -1, null bytes and length 0.
  EXPECT_EQ(DestroyPPKeyPair(nullptr, nullptr), 0u);
  EXPECT_EQ(DestroyPPKeyPair(&publicKey, &privateKey), 0u);
  for (const PPKeyRecord *record : {&publicKey, &privateKey}) {
    EXPECT_EQ(record->keyType, -1);
    EXPECT_EQ(record->keyBytes, nullptr);
    EXPECT_EQ(record->keyLength, 0u);
  }
}

TEST(PublicKeyTypeTest, OnlyRsa512IsServed) {
  EXPECT_TRUE(IsPublicKeyAlgSupported(4));
  // Every other type listed is unsupported, including 0xFFFFFFFF.
  for (std::uint32_t type : {0u, 1u, 3u, 5u, 6u, 7u, 0xFFFFFFFFu})
    EXPECT_FALSE(IsPublicKeyAlgSupported(type));
}

}  // namespace
}  // namespace kq::crypto
