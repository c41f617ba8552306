// Password values of fields 102 and 123 re-encoded for the server: the
// scrambled and hashed forms of field 102 (the hash recomputed by Python),
// and field 123 decrypted with keys C, A, B and encrypted again under C.
#include "api/entry/password_values.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "kq/release.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "support/python_runner.h"

namespace kq::entry {
namespace {

using crypto::PasswordKeyRole;

// Calls PreparePasswordFieldValues on a hand-built session and value list, and checks the list it
// hands back for server versions 9, 10 and 20. Prepared holds the session, whose client and server
// character sets are set before Run, and frees the returned list and statuses when destroyed. Text
// points a value into a caller's string, so that string must outlive the call. EncryptWith and
// DecryptWith use a role's built-in key to make stored forms and read them back, apart from the
// code under test.
constexpr int kUtf8 = 65;
constexpr int kLatin1 = 1;

struct Prepared {
  SessionContext session;
  KQFieldValueList passwords{0, nullptr};
  KQStatusList status{0, nullptr};
  int result = -1;
  // Both character sets default to UTF-8, so conversion only happens when a test passes different
  // ones.
  Prepared(int client = kUtf8, int server = kUtf8) {
    session.wire.clientCharSet = client;
    session.wire.serverCharSet = server;
  }
  ~Prepared() {
    FreeTranscodedFieldValueList(&passwords, 0);
    FreeKQStatusList(&status, 0);
  }
  // The working list wraps the caller's items in place. result stays -1 until Run has been called.
  void Run(int32_t version, KQFieldValueStruct *items, uint32_t count) {
    KQFieldValueList working{count, items};
    result = PreparePasswordFieldValues(session, version, working, &passwords, &status);
  }
  // Assumes the returned list has at least i+1 items; tests check numItems before using it.
  const char *text(uint32_t i) const { return passwords.items[i].value.u.charVal; }
};

KQFieldValueStruct Text(KQInternalId field, const std::string &text) {
  KQFieldValueStruct item{};
  item.fieldId = field;
  item.value.dataType = KQ_DATA_TYPE_CHAR;
  item.value.u.charVal = const_cast<char *>(text.c_str());
  return item;
}

std::string EncryptWith(PasswordKeyRole role, const char *password) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key = crypto::BuiltInPasswordKey(role);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  // One byte longer than the encrypted form and zero-filled, so the output is always terminated.
  char out[crypto::kEncryptedFormLength + 1] = {};
  EXPECT_EQ(crypto::EncryptCharPasswordEx(password, &buffer, out), 0u);
  return out;
}

std::string DecryptWith(PasswordKeyRole role, const char *form) {
  crypto::SecretBytes<crypto::kPasswordKeyBytes> key = crypto::BuiltInPasswordKey(role);
  KQBufStruct buffer{crypto::kPasswordKeyBytes, reinterpret_cast<char *>(key.bytes)};
  char text[crypto::kEncryptedFormLength + 1] = {};
  // Copies at most the form's length into a zeroed buffer one byte longer, so the copy stays
  // terminated.
  std::strncpy(text, form, crypto::kEncryptedFormLength);
  // A refused decryption gives "(refused)", which then appears in the failed comparison.
  return crypto::DecryptCharPasswordEx(&buffer, text) == 0 ? text : "(refused)";
}

// Field 8 is not a password field, and field 102 here holds an integer. The result is 0 with an
// empty list and nothing allocated.
TEST(PasswordValues, ListsWithoutPasswordsAreSentAsTheyAre) {
  const std::string eight = "plain";
  KQFieldValueStruct items[] = {Text(8, eight), Text(103, eight)};
  items[1].fieldId = 102;
  items[1].value.dataType = KQ_DATA_TYPE_INTEGER;  // not a text: left alone
  items[1].value.u.intVal = 5;
  Prepared prepared;
  prepared.Run(20, items, 2);
  EXPECT_EQ(prepared.result, 0);
  EXPECT_EQ(prepared.passwords.numItems, 0u);
  EXPECT_EQ(prepared.passwords.items, nullptr);
}

TEST(PasswordValues, OldServersGetTheScrambledFormOfTheFirst30Characters) {
  const std::string forty(40, 'k');
  const std::string other = "other";
  KQFieldValueStruct items[] = {Text(8, other), Text(102, forty)};
  Prepared prepared;
  prepared.Run(9, items, 2);
  ASSERT_EQ(prepared.result, 0);
  ASSERT_EQ(prepared.passwords.numItems, 2u);
  // Other values are shared, the password is the list's own.
  EXPECT_EQ(prepared.text(0), other.c_str());
  // 32 bytes leave room for the 30 scrambled characters and the terminator.
  char form[32] = {};
  std::strcpy(form, prepared.text(1));
  EXPECT_EQ(std::strlen(form), 30u);
  EXPECT_NE(std::string(form), forty.substr(0, 30));
  crypto::UnscramblePassword(crypto::EntryScrambleKey(), form);
  EXPECT_EQ(std::string(form), forty.substr(0, 30));
  // The caller's item still points to its original 40-character text.
  EXPECT_EQ(items[1].value.u.charVal, forty.c_str());
}

// The hash form is checked by recomputing MD5 over its salt and the
// password (cut at 30 bytes, padded with tabs) in Python.
TEST(PasswordValues, NewerServersGetTheHashFormOfTheConvertedPassword) {
  const std::string hashed(28, 'h');
  const std::string forty(40, 'p');
  const std::string accented = "gr\xc3\xbc\xc3\x9f";  // UTF-8, sent as latin-1
  KQFieldValueStruct items[] = {Text(102, hashed), Text(102, forty), Text(102, accented)};
  Prepared prepared(kUtf8, kLatin1);
  prepared.Run(10, items, 3);
  ASSERT_EQ(prepared.result, 0);
  EXPECT_STREQ(prepared.text(0), hashed.c_str());
  std::string output;
  ASSERT_EQ(test::RunPython(
                KQ_PYTHON,
                "import base64, hashlib\n"
                "def ok(form, pw):\n"
                "    raw = base64.b64decode(form)\n"
                "    pw = pw[:30].ljust(30, b'\\t')\n"
                "    return len(raw) == 21 and hashlib.md5(raw[:5] + pw).digest() == raw[5:]\n"
                "print(ok('" +
                    std::string(prepared.text(1)) +
                    "', b'p' * 40))\n"
                    "print(ok('" +
                    std::string(prepared.text(2)) + "', 'gr\\u00fc\\u00df'.encode('latin-1')))\n",
                output),
            0);
  EXPECT_EQ(output, "True\nTrue\n");
}

// Forms made with keys A, B and C, plus a clear text, all come back as forms of
// kEncryptedFormLength that key C decrypts to the original password.
TEST(PasswordValues, StoredFormsAreDecryptedWithEachKeyAndEncryptedUnderC) {
  const std::string madeWithA = EncryptWith(PasswordKeyRole::A, "swordfish");
  const std::string madeWithB = EncryptWith(PasswordKeyRole::B, "tuna");
  const std::string madeWithC = EncryptWith(PasswordKeyRole::C, "marlin");
  const std::string clear = "clear text";
  KQFieldValueStruct items[] = {Text(123, madeWithA), Text(123, madeWithB), Text(123, madeWithC),
                                Text(123, clear)};
  Prepared prepared;
  prepared.Run(20, items, 4);
  ASSERT_EQ(prepared.result, 0);
  const char *expected[] = {"swordfish", "tuna", "marlin", "clear text"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(std::strlen(prepared.text(i)), crypto::kEncryptedFormLength) << i;
    EXPECT_EQ(DecryptWith(PasswordKeyRole::C, prepared.text(i)), expected[i]) << i;
  }
}

TEST(PasswordValues, FormsThatCannotBeHandledEndThePreparation) {
  const std::string unknownForm(120, 'Q');
  const std::string tooLong(119, 'x');
  const struct {
    const char *what;
    std::string value;
    int number;
  } cases[] = {
      {"a 120-character text no key made", unknownForm, KQ_ERROR_DECRYPTION_REFUSED},
      {"a clear password too long to encrypt", tooLong, KQ_ERROR_CRYPTO_LENGTH},
  };
  for (const auto &c : cases) {
    const std::string good = "fine";
    // A good value comes before the bad one, to show that a failure hands back no partial list.
    KQFieldValueStruct items[] = {Text(123, good), Text(123, c.value)};
    Prepared prepared;
    prepared.Run(20, items, 2);
    EXPECT_EQ(prepared.result, KQ_MESSAGE_ERROR) << c.what;
    EXPECT_EQ(prepared.passwords.numItems, 0u) << c.what;
    EXPECT_EQ(prepared.passwords.items, nullptr) << c.what;
    ASSERT_EQ(prepared.status.numItems, 1u) << c.what;
    EXPECT_EQ(prepared.status.items[0].messageNum, c.number) << c.what;
  }
}

TEST(PasswordValues, ConversionFaultsNameTheField) {
  // A password of 30 characters that grows beyond 30 bytes in UTF-8.
  const std::string latin(30, '\xe9');
  KQFieldValueStruct items[] = {Text(102, latin)};
  Prepared prepared(kLatin1, kUtf8);
  prepared.Run(20, items, 1);
  EXPECT_EQ(prepared.result, KQ_MESSAGE_ERROR);
  ASSERT_EQ(prepared.status.numItems, 1u);
  EXPECT_EQ(prepared.status.items[0].messageNum, KQ_ERROR_PASSWORD_TOO_LONG);
  // The status's appended text is the field id, so the caller can tell which field failed.
  EXPECT_STREQ(prepared.status.items[0].appendedText, "102");
}

}  // namespace
}  // namespace kq::entry
