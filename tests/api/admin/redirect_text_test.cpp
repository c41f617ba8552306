// The text of a 9100 answer read with its bounded cursor, and the password
// part of its command converted between the two forms (checked against the
// library's own ciphers in the other direction), plus inputs the fuzz
// target found worth keeping.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "api/admin/redirect_text.h"
#include "api/admin/remote_password_part.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "fuzz/redirect_inputs.h"
#include "kq/wire_types.h"
#include "session/status/message_numbers.h"

namespace kq::api {
namespace {

// Each case gives the text, the expected result and, on success, the expected server and command.
// The text is a decimal count, a backslash, that many server characters, one separator character
// and the command. For "6\server SELECT 1", the count 6 takes "server", the space is dropped and
// "SELECT 1" is left. A 64-character name is read and a 65-character one refused, so 64 is the
// largest count accepted.
TEST(RedirectTextTest, TheTextIsReadOnlyAsFarAsItsCountsHold) {
  const std::string name64(64, 'n');
  const std::string name65(65, 'n');
  struct Case {
    std::string text;
    int result;
    std::string server;
    std::string command;
  };
  // "6\server" fails even though its count fits, because no separator follows the name.
  // "6\server\" passes with an empty command because the trailing backslash is taken as the
  // separator. A twenty-digit count is refused, and the count must run from the first character
  // straight to the backslash, so a space on either side refuses the text.
  const Case cases[] = {
      {"6\\server SELECT 1", 0, "server", "SELECT 1"},
      // The separator is skipped whatever it is.
      {"6\\serverXSELECT 1", 0, "server", "SELECT 1"},
      {"6\\server\\", 0, "server", ""},
      {"06\\server +pw", 0, "server", "+pw"},
      {"64\\" + name64 + " cmd", 0, name64, "cmd"},
      {"65\\" + name65 + " cmd", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"99999999999999999999\\x y", KQ_ERROR_MALFORMED_TEXT, "", ""},
      // Counts that exceed the text.
      {"7\\server", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"6\\server", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"40\\short", KQ_ERROR_MALFORMED_TEXT, "", ""},
      // No count, a count of 0, a count that is not a number, no backslash.
      {"\\server x", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"0\\ x", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"-6\\server x", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {" 6\\server x", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"6 \\server x", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"6server x", KQ_ERROR_MALFORMED_TEXT, "", ""},
      {"", KQ_ERROR_MALFORMED_TEXT, "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    // Both fields start as "untouched" so that a failed parse that had written the server would
    // show.
    RedirectText read{"untouched", "untouched"};
    EXPECT_EQ(ParseRedirectText(c.text, &read), c.result);
    if (c.result == 0) {
      EXPECT_EQ(read.server, c.server);
      EXPECT_EQ(read.command, c.command);
    } else {
      EXPECT_EQ(read.server, "untouched");
    }
  }
}

// The two forms of a password, made the way the other side reads them.
std::string Scrambled(const char *password) {
  // The buffer is one longer than the scrambled form and zeroed, so a password of up to
  // kScrambledLength characters is copied with its terminator. The scramble then runs in place
  // under the key computed from the label.
  char part[crypto::kScrambledLength + 1] = {};
  std::strcpy(part, password);
  crypto::ScramblePassword(crypto::ComputeScrambleKey(crypto::ScrambleLabel().text), part);
  // The result is taken as exactly kScrambledLength bytes, not up to the first zero, so zero bytes
  // produced by scrambling stay in the string.
  return std::string(part, crypto::kScrambledLength);
}

std::string Unscrambled(const std::string &part) {
  char text[crypto::kScrambledLength + 1] = {};
  // copy takes at most kScrambledLength characters and adds no terminator, so the zeroed buffer
  // supplies it. The returned text ends at the first zero byte after unscrambling.
  part.copy(text, crypto::kScrambledLength);
  crypto::UnscramblePassword(crypto::ComputeScrambleKey(crypto::ScrambleLabel().text), text);
  return text;
}

// The key is written into the caller's object and the returned buffer points into its bytes, so
// that object must outlive every use of the buffer; Encrypted and Decrypted keep it on their own
// stack for the whole call.
KQBufStruct KeyA(crypto::SecretBytes<crypto::kPasswordKeyBytes> &key) {
  key = crypto::BuiltInPasswordKey(crypto::PasswordKeyRole::A);
  return KQBufStruct{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
}

std::string Encrypted(const char *password) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key;
  KQBufStruct buffer = KeyA(key);
  char form[crypto::kEncryptedFormLength + 1] = {};
  // A failed encryption is reported as a test failure, but the function still returns whatever the
  // zeroed buffer holds.
  EXPECT_EQ(crypto::EncryptCharPasswordEx(password, &buffer, form), 0);
  return form;
}

std::string Decrypted(const std::string &part) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key;
  KQBufStruct buffer = KeyA(key);
  char text[crypto::kEncryptedFormLength + 1] = {};
  part.copy(text, crypto::kEncryptedFormLength);
  // A part the library refuses comes back as "<refused>", which no password in these tests equals,
  // so the comparing check fails with a readable value.
  if (crypto::DecryptCharPasswordEx(&buffer, text) != 0) return "<refused>";
  return text;
}

// "s3cret" scrambled and converted from 11 to 20 gives 1 for '+', then 120 characters, then the
// 19-character command. The reverse conversion from 12 to 9 gives 1 + 30 + 19. Each form is read
// back with the library's own routine, not with ConvertPasswordPart.
TEST(RemotePasswordPartTest, APartCrossesBetweenTheTwoFormsAndTheCommandStaysAsItWas) {
  const std::string command = " SELECT name FROM t";
  std::string out;
  // From a protocol-11 server to a protocol-20 one: 30 to 120 characters.
  ASSERT_EQ(ConvertPasswordPart("+" + Scrambled("s3cret") + command, 11, 20, &out), 0);
  ASSERT_EQ(out.size(), 1 + 120 + command.size());
  EXPECT_EQ(out[0], '+');
  EXPECT_EQ(Decrypted(out.substr(1, 120)), "s3cret");
  EXPECT_EQ(out.substr(121), command);
  // And back.
  std::string back;
  ASSERT_EQ(ConvertPasswordPart(out, 12, 9, &back), 0);
  ASSERT_EQ(back.size(), 1 + 30 + command.size());
  EXPECT_EQ(Unscrambled(back.substr(1, 30)), "s3cret");
  EXPECT_EQ(back.substr(31), command);
}

// The cases show 12, 19 and 20 reading the 120-character form and 7 and 11 the 30-character one. A
// part already in the target's form, a text not starting with '+' and an empty text are all copied
// as they are. out starts as "stale" so a call that left it alone would fail.
TEST(RemotePasswordPartTest, TextsOnOneSideOrWithoutAPartPassUnchanged) {
  const std::string encrypted = "+" + Encrypted("pw") + "cmd";
  const std::string scrambled = "+" + Scrambled("pw") + "cmd";
  struct Case {
    std::string text;
    int32_t from, to;
  };
  const Case cases[] = {{encrypted, 20, 20},  {encrypted, 12, 19}, {scrambled, 11, 7},
                        {"SELECT 1", 11, 20}, {"SELECT 1", 20, 9}, {"", 20, 9}};
  for (const Case &c : cases) {
    std::string out = "stale";
    EXPECT_EQ(ConvertPasswordPart(c.text, c.from, c.to, &out), 0);
    EXPECT_EQ(out, c.text);
  }
}

// A part shorter than its form (29 for 30, 119 for 120) is refused with KQ_ERROR_MALFORMED_TEXT,
// even when both versions read the same form as in the 20-to-20 case. A lone "+" is refused too.
// The result -1 marks the case where any non-zero result is accepted.
TEST(RemotePasswordPartTest, AShortOrForgedPartIsRefusedAndNothingIsLeft) {
  struct Case {
    std::string text;
    int32_t from, to;
    int result;
  };
  const Case cases[] = {
      {"+" + std::string(29, 'a'), 11, 20, KQ_ERROR_MALFORMED_TEXT},
      {"+" + std::string(119, 'a'), 20, 11, KQ_ERROR_MALFORMED_TEXT},
      {"+" + std::string(119, 'a'), 20, 20, KQ_ERROR_MALFORMED_TEXT},
      {"+", 11, 11, KQ_ERROR_MALFORMED_TEXT},
      // 120 characters that no encryption under the key made.
      {"+" + std::string(120, 'A') + "cmd", 20, 11, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string out = "stale";
    const int result = ConvertPasswordPart(c.text, c.from, c.to, &out);
    if (c.result == -1)
      EXPECT_NE(result, 0);
    else
      EXPECT_EQ(result, c.result);
    // Whatever the failure, the "stale" output must have been cleared.
    EXPECT_TRUE(out.empty());
  }
}

// Each input is handed to the fuzz entry point and nothing else is checked: the test passes when
// every call returns.
TEST(RedirectFuzzRegression, KeptInputsEndCleanly) {
  const std::string inputs[] = {
      std::string("\x02"
                  "64\\",
                  4) +
          std::string(64, 'x'),
      std::string("\x08"
                  "1\\a +",
                  6) +
          std::string(200, '\xff'),
      std::string("\x0e"
                  "1\\a+",
                  5) +
          std::string(30, '\0'),
      std::string("\x03"
                  "3\\abc\x01+",
                  8) +
          std::string(120, '='),
  };
  for (const std::string &input : inputs)
    fuzz::RedirectInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

}  // namespace
}  // namespace kq::api
