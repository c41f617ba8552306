/*
 * Checks the password form. EncryptCharPasswordEx and EncryptPasswordEx turn a password of up to
 * 30 bytes into a 120-character base64 text, and the Decrypt functions turn it back, refusing a
 * wrong key with 9004. The layout test takes a form apart with openssl and Python alone: a salt
 * layer enciphers a 40-byte frame under a fresh salt key, and the data cipher with its MAC wraps
 * that layer. Other tests cover refusals, in-place use, the built-in keys and use from several
 * threads.
 */
#include "crypto/password_encryption.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "crypto/base64.h"
#include "crypto/crypto_settings.h"
#include "crypto_test_util.h"
#include "kq/wire_types.h"

namespace kq::crypto {
namespace {

using test::Bytes;

// Holds the key bytes and a KQBufStruct whose length and buffer point at them, so the record is
// good only as long as bytes lives.
struct Key {
  Bytes bytes;
  KQBufStruct record;
  explicit Key(Bytes b)
      : bytes(std::move(b)),
        record{static_cast<std::uint32_t>(bytes.size()), reinterpret_cast<char *>(bytes.data())} {}
};

std::string Encrypt(const Key &key, const std::string &password, CryptoStatus *status = nullptr) {
  // 121 bytes hold the 120-character form plus its terminator; the '#' fill shows any byte the
  // call leaves unwritten.
  char out[121];
  std::memset(out, '#', sizeof out);
  CryptoStatus result = EncryptCharPasswordEx(password.c_str(), &key.record, out);
  if (status != nullptr) *status = result;
  // A failed call gives an empty string, never whatever was left in out.
  return result == 0 ? std::string(out) : std::string();
}

TEST(PasswordEncryptionTest, FormIs120CharactersForEveryLength) {
  Key key(test::PatternBytes(24, 1));
  // Lengths run from 0 to 30 bytes, the longest a form accepts; 31 is refused in the next test.
  for (std::size_t n = 0; n <= 30; ++n) {
    std::string password = std::string(n, 'a' + static_cast<char>(n % 26));
    std::string form = Encrypt(key, password);
    ASSERT_EQ(form.size(), 120u) << n;
    // 88 encoded bytes are 29 groups of three with one byte left over, so the base64 ends in two
    // '=' and the text is 120 characters.
    EXPECT_EQ(form.substr(118), "==");
    char text[121];
    std::memcpy(text, form.c_str(), 121);
    ASSERT_EQ(DecryptCharPasswordEx(&key.record, text), 0u);
    EXPECT_EQ(std::string(text), password);
  }
}

TEST(PasswordEncryptionTest, TooLongPasswordLeavesOutputUntouched) {
  Key key(test::PatternBytes(24, 2));
  std::string password(31, 'x');
  KQBufStruct clear{31, password.data()};
  char out[121];
  std::memset(out, '#', sizeof out);
  // A 31-byte password gives 9014 and writes nothing to out.
  EXPECT_EQ(EncryptPasswordEx(&key.record, 1, &clear, out), 9014u);
  EXPECT_EQ(std::string(out, 121), std::string(121, '#'));
  EXPECT_EQ(EncryptCharPasswordEx(password.c_str(), &key.record, out), 9014u);
  // A null key gives 9015.
  EXPECT_EQ(EncryptPasswordEx(nullptr, 1, &clear, out), 9015u);
  EXPECT_EQ(EncryptPasswordEx(&key.record, 2, &clear, out), 9014u);  // length is tested first
  clear.length = 5;
  // Once the length is valid, the second argument 2 is refused with 9007.
  EXPECT_EQ(EncryptPasswordEx(&key.record, 2, &clear, out), 9007u);
}

// Takes a form apart with the openssl command line alone: the data cipher
// under key bytes 0-7 and IV 8-15, then the salt layer under the salt key
// carried at the end and the salt IV, and checks the frame and the MAC.
TEST(PasswordEncryptionTest, LayoutReadableWithOutsideTools) {
  Key key(test::PatternBytes(24, 3));
  Bytes desKey(key.bytes.begin(), key.bytes.begin() + 8),
      iv(key.bytes.begin() + 8, key.bytes.begin() + 16);
  SecretBytes<kSaltIvBytes> saltIvSetting = SaltIv();
  Bytes saltIv(saltIvSetting.bytes, saltIvSetting.bytes + 8);
  for (const std::string &password : {std::string(""), std::string("pw"), std::string(30, 'Z')}) {
    std::string form = Encrypt(key, password);
    Bytes e = test::FromHex(
        test::Python("import base64, sys\nprint(base64.b64decode(sys.argv[1]).hex())\n", form));
    // 64 bytes of data part, which is a 56-byte plaintext padded to 64, then the 24-byte MAC part.
    ASSERT_EQ(e.size(), 88u);
    Bytes s = test::OpensslDes(false, desKey, iv, Bytes(e.begin(), e.begin() + 64));
    ASSERT_EQ(s.size(), 56u);
    Bytes mac = test::OpensslDes(false, desKey, iv, Bytes(e.begin() + 64, e.end()));
    std::string expectedMac = test::Python(
        "import hmac, hashlib, sys\nprint(hmac.new(bytes(8), bytes.fromhex(sys.argv[1]), "
        "hashlib.md5).hexdigest())\n",
        test::Hex(s));
    EXPECT_EQ(test::Hex(mac) + "\n", expectedMac);
    // The last 8 of the 56 bytes are the salt key; the first 48 are the salt layer's ciphertext, a
    // 40-byte frame plus a pad block.
    Bytes saltKey(s.begin() + 48, s.end());
    Bytes frame = test::OpensslDes(false, saltKey, saltIv, Bytes(s.begin(), s.begin() + 48));
    ASSERT_EQ(frame.size(), 40u);
    std::size_t n = password.size();
    // The password sits right-aligned, ending at offset 36, and the 4 bytes after it hold its
    // length as n, 0, 0, 0; for example, "pw" fills bytes 34 and 35.
    EXPECT_EQ(std::string(frame.begin() + static_cast<long>(36 - n), frame.begin() + 36), password);
    EXPECT_EQ(Bytes(frame.begin() + 36, frame.end()),
              (Bytes{static_cast<std::uint8_t>(n), 0, 0, 0}));
  }
}

TEST(PasswordEncryptionTest, KeysAndRefusals) {
  Key key(test::PatternBytes(24, 4));
  std::string form = Encrypt(key, "hunter2");
  std::string first = Encrypt(key, "hunter2");
  EXPECT_NE(form, first);  // fresh fill and salt key each time

  // Only the first 16 key bytes take effect.
  Bytes sameStart = key.bytes;
  // Flipping byte 20 changes nothing: the decrypt still returns 0 and the password.
  sameStart[20] ^= 0xFF;
  Key similar(sameStart);
  char text[121];
  std::strcpy(text, form.c_str());
  ASSERT_EQ(DecryptCharPasswordEx(&similar.record, text), 0u);
  EXPECT_STREQ(text, "hunter2");

  // Another key: 9004 and an empty text.
  Key other(test::PatternBytes(24, 5));
  std::strcpy(text, form.c_str());
  EXPECT_EQ(DecryptCharPasswordEx(&other.record, text), 9004u);
  // A refused text is emptied.
  EXPECT_STREQ(text, "");

  // An empty text stays empty; an encrypted empty password decrypts to "".
  EXPECT_EQ(DecryptCharPasswordEx(&key.record, text), 0u);
  EXPECT_STREQ(text, "");
  std::strcpy(text, Encrypt(key, "").c_str());
  EXPECT_EQ(DecryptCharPasswordEx(&key.record, text), 0u);
  EXPECT_STREQ(text, "");

  // A null key, a null text or a null output gives 9015.
  EXPECT_EQ(DecryptCharPasswordEx(nullptr, text), 9015u);
  KQBufStruct out{0, nullptr};
  EXPECT_EQ(DecryptPasswordEx(&key.record, 1, nullptr, &out), 9015u);
  EXPECT_EQ(DecryptPasswordEx(&key.record, 1, form.c_str(), nullptr), 9015u);
  // DecryptPasswordEx allocates out.buffer with out.length bytes and no terminator, and the test
  // frees it with std::free.
  ASSERT_EQ(DecryptPasswordEx(&key.record, 1, form.c_str(), &out), 0u);
  EXPECT_EQ(std::string(out.buffer, out.length), "hunter2");
  std::free(out.buffer);
}

TEST(PasswordEncryptionTest, OutputMayBeThePasswordsOwnBuffer) {
  Key key(test::PatternBytes(24, 6));
  char buffer[121] = "in-place";
  // Encrypting into the password's own buffer works; 121 bytes are enough for the 120-character
  // form.
  ASSERT_EQ(EncryptCharPasswordEx(buffer, &key.record, buffer), 0u);
  EXPECT_EQ(std::strlen(buffer), 120u);
  ASSERT_EQ(DecryptCharPasswordEx(&key.record, buffer), 0u);
  EXPECT_STREQ(buffer, "in-place");
}

TEST(PasswordEncryptionTest, BuiltInKeysDiffer) {
  SecretBytes<kPasswordKeyBytes> a = BuiltInPasswordKey(PasswordKeyRole::A);
  SecretBytes<kPasswordKeyBytes> b = BuiltInPasswordKey(PasswordKeyRole::B);
  SecretBytes<kPasswordKeyBytes> c = BuiltInPasswordKey(PasswordKeyRole::C);
  Key keyA(Bytes(a.bytes, a.bytes + 24)), keyC(Bytes(c.bytes, c.bytes + 24));
  // The three built-in keys are 24 bytes each; A differs from B and from C.
  EXPECT_NE(std::memcmp(a.bytes, b.bytes, 24), 0);
  EXPECT_NE(std::memcmp(a.bytes, c.bytes, 24), 0);
  // A value made with key A is refused by key C with 9004, the sign for a
  // caller to try the next key.
  std::string form = Encrypt(keyA, "stored");
  char text[121];
  std::strcpy(text, form.c_str());
  EXPECT_EQ(DecryptCharPasswordEx(&keyC.record, text), 9004u);
  std::strcpy(text, form.c_str());
  EXPECT_EQ(DecryptCharPasswordEx(&keyA.record, text), 0u);
  EXPECT_STREQ(text, "stored");
}

// The forms keep no shared state: threads encrypting and decrypting at once
// each get their own passwords back.
TEST(PasswordEncryptionTest, ConcurrentUse) {
  Key key(test::PatternBytes(24, 8));
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    // Each thread writes only its own failures slot and keeps its text on its own stack, so the
    // key record is the only thing shared.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) {
        std::string password = "pw-" + std::to_string(t) + "-" + std::to_string(i);
        char text[121];
        if (EncryptCharPasswordEx(password.c_str(), &key.record, text) != 0 ||
            DecryptCharPasswordEx(&key.record, text) != 0 || password != text)
          ++failures[static_cast<std::size_t>(t)];
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace kq::crypto
