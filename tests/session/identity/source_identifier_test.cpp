/*
 * Tests how the source identifier is built, parsed from its stored form, and made, stored, reused
 * or replaced by a session. ComposeSourceId and ParseStoredSourceId are checked as pure functions,
 * against the same composition done in Python and against cases worked by hand. The fixture tests
 * run KQGetApiSourceID against a configuration file. They encrypt and decrypt the stored value
 * with the built-in key text so they can see exactly what was written, and they read sourceIdSaves
 * to count the session's writes. The last test feeds stored texts of odd shapes through the fuzz
 * entry point so that ASan can watch the parsing.
 */
#include "session/identity/source_identifier.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/crypto_settings.h"
#include "crypto/text_encryption.h"
#include "fuzz/fuzz_inputs.h"
#include "kqapi.h"
#include "platform/config_store.h"
#include "session/core/session_context.h"
#include "session/session_fixture.h"
#include "support/python_runner.h"

namespace kq {
namespace {

using test::OwnedStatus;

// Identifiers of injected parts against the same made in Python: the host
// digits by C's remainder (math.fmod), the numbers little-endian in URL-safe
// base64 without padding.
TEST(SourceIdentifier, ComposedAsPythonComposesIt) {
  // One input to compose: host text, seconds, clock and counter, each an unsigned 32-bit number.
  struct Case {
    std::string host;
    uint32_t seconds, clock, counter;
  };
  // The cases cover an ordinary host, a host shorter than 12 bytes (its digits are padded with
  // '0'), the largest seconds, and host bytes above 127. Those bytes give a negative remainder, so
  // their digits fall below '0'. The last two cases also have a counter whose high byte is set,
  // and that byte is dropped because only three counter bytes are packed.
  const Case cases[] = {
      {"build-7.example.org", 1700000000u, 12345u, 0x123456u},
      {"hosta", 0u, 0u, 0u},
      {"a.-", 0xFFFFFFFFu, 1u, 0xFF123456u},
      {"caf\xC8-\xFF"
       "machine.local",
       42u, 4294967295u, 7u},
  };
  // Reference composition: "AP", twelve host digits, then base64 of four, four and three
  // little-endian bytes. That is 2 + 12 + 6 + 6 + 4 = 30 characters.
  std::string script =
      "import base64, math, struct\n"
      "def digits(host):\n"
      "    host = host[-12:]\n"
      "    out = ''.join(chr(48 + int(math.fmod(b - 256 if b > 127 else b, 10))) for b in host)\n"
      "    return out + '0' * (12 - len(out))\n"
      "def b64(data):\n"
      "    return base64.urlsafe_b64encode(data).decode().rstrip('=')\n"
      "def ident(host, seconds, clock, counter):\n"
      "    return ('AP' + digits(host) + b64(struct.pack('<I', seconds)) + b64(struct.pack('<I', "
      "clock))\n"
      "            + b64(struct.pack('<I', counter)[:3]))\n";
  // The host goes to Python as hex and comes back through bytes.fromhex, so bytes above 127 arrive
  // unchanged.
  for (const Case &c : cases)
    script += "print(ident(bytes.fromhex('" + test::ToHex(c.host.data(), c.host.size()) + "'), " +
              std::to_string(c.seconds) + ", " + std::to_string(c.clock) + ", " +
              std::to_string(c.counter) + "))\n";
  std::string expected;
  // On failure, expected holds what the run printed, and it appears in the assertion message.
  ASSERT_EQ(test::RunPython(KQ_PYTHON, script, expected), 0) << expected;
  std::string made;
  for (const Case &c : cases) {
    // One byte beyond kSourceIdLength holds the terminating NUL.
    char out[kSourceIdLength + 1];
    ComposeSourceId("AP", SourceIdParts{c.host, c.seconds, c.clock, c.counter}, out);
    EXPECT_EQ(std::strlen(out), kSourceIdLength);
    made += std::string(out) + "\n";
  }
  EXPECT_EQ(made, expected);

  // The figures of the format by hand.
  char out[kSourceIdLength + 1];
  ComposeSourceId("AP", SourceIdParts{"hosta", 1700000000u, 12345u, 0x123456u}, out);
  // Worked digits for "hosta": 104, 111, 115, 116 and 97 mod 10 give 41567, padded with seven '0'
  // to twelve.
  EXPECT_STREQ(out, "AP415670000000APFTZQOTAAAAVjQS");
  ComposeSourceId("AP", SourceIdParts{"a.-", 0, 0, 0}, out);
  // '.' is 46 and '-' is 45, so "a.-" gives 7, 6, 5 followed by nine '0'.
  EXPECT_EQ(std::string(out).substr(2, 12), "765000000000");
}

// The stored clear text is "version,host,identifier". The version must not be empty, there must be
// at least two commas, and everything after the second comma, commas included, is the identifier.
TEST(SourceIdentifier, StoredValuesParseOnlyInTheirForm) {
  struct Case {
    const char *clear;
    bool parses;
    const char *host;
    const char *identifier;
  };
  const Case cases[] = {
      {"1,host.example,APabc", true, "host.example", "APabc"},
      {"x,h,", true, "h", ""},
      {",h,id", false, "", ""},
      {"1,host", false, "", ""},
      {"", false, "", ""},
      {"1,h,id,with,commas", true, "h", "id,with,commas"},
  };
  // Only texts that parse are compared field by field; a refused text has no fields to compare.
  for (const Case &c : cases) {
    const auto parsed = ParseStoredSourceId(c.clear);
    ASSERT_EQ(parsed.has_value(), c.parses) << c.clear;
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->identifier, c.identifier);
  }
  // The limits are a host of at most 64 characters and an identifier of at most 128.
  EXPECT_FALSE(ParseStoredSourceId("1," + std::string(65, 'h') + ",id"));
  EXPECT_TRUE(ParseStoredSourceId("1," + std::string(64, 'h') + "," + std::string(128, 'i')));
  EXPECT_FALSE(ParseStoredSourceId("1,h," + std::string(129, 'i')));
}

// A session over a private configuration file.
class SourceIdentifierStore : public test::PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    // With no resolvable name for this machine, the stored value cannot be tied to a host, so the
    // tests are skipped instead of failed.
    if (!FullyQualifiedHostName(host_)) GTEST_SKIP() << "this machine's name does not resolve";
    std::memset(&control_, 0, sizeof control_);
    OwnedStatus status;
    ASSERT_LE(KQInitialization(&control_, &status), 1);
    session_ = static_cast<SessionContext *>(control_.session);
  }
  void TearDown() override {
    test::CloseSession(control_);
    PrivateEnvironment::TearDown();
  }

  // Encrypts the way a stored value is expected to be written, so that tests can plant values of
  // their own.
  static std::string Encrypt(const std::string &clear) {
    char *out = nullptr;
    EXPECT_EQ(crypto::EncryptCharData(1, clear.c_str(), crypto::BuiltInKeyText().text, &out), 0u);
    std::string text = out != nullptr ? out : "";
    std::free(out);
    return text;
  }
  // Returns "" when the stored text does not decrypt, so a comparison with the expected clear text
  // fails rather than crashes.
  static std::string StoredClear() {
    char stored[kStoredSourceIdSize];
    LoadSourceId(stored);
    char *clear = nullptr;
    if (crypto::DecryptCharData(1, stored, crypto::BuiltInKeyText().text, &clear) != 0) return "";
    std::string text = clear;
    std::free(clear);
    return text;
  }
  std::string Identifier() {
    char *text = nullptr;
    OwnedStatus status;
    EXPECT_EQ(KQGetApiSourceID(&control_, &text, &status), 0);
    std::string identifier = text != nullptr ? text : "";
    KQFree(text);
    return identifier;
  }

  // Sized for the longest host the identifier code takes, plus the NUL.
  char host_[kSourceIdHostLimit + 1] = {};
  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
};

// The first request makes the identifier and writes "1,host,identifier". A second session on the
// same machine then reads that stored value back instead of making a new one.
TEST_F(SourceIdentifierStore, MadeStoredAndReadBack) {
  const std::string identifier = Identifier();
  ASSERT_EQ(identifier.size(), kSourceIdLength);
  EXPECT_EQ(identifier.substr(0, 2), "AP");
  EXPECT_EQ(StoredClear(), "1," + std::string(host_) + "," + identifier);
  // Another session of the same machine finds it.
  KQControlStruct other{};
  OwnedStatus status;
  ASSERT_LE(KQInitialization(&other, &status), 1);
  char *text = nullptr;
  EXPECT_EQ(KQGetApiSourceID(&other, &text, &status), 0);
  EXPECT_EQ(identifier, text);
  KQFree(text);
  test::CloseSession(other);
}

// A foreign host, a text that will not decrypt, a text without commas, and this host with an empty
// identifier are each replaced by a new identifier. Resetting sourceIdentifier and sourceIdSaves
// before each case makes the session look at the store again.
TEST_F(SourceIdentifierStore, AValueOfAnotherHostOrUnreadableIsReplaced) {
  const std::string others[] = {Encrypt("1,elsewhere.example,APOTHER0000000000000000000000"),
                                "not an encrypted text", Encrypt("no commas here"),
                                Encrypt(std::string("1,") + host_ + ",")};
  for (const std::string &stored : others) {
    ASSERT_TRUE(platform::WriteConfigValue(kSourceIdSetting, stored));
    std::free(session_->sourceIdentifier);
    session_->sourceIdentifier = nullptr;
    session_->sourceIdSaves = 0;
    const std::string identifier = Identifier();
    ASSERT_EQ(identifier.size(), kSourceIdLength) << stored;
    EXPECT_EQ(StoredClear(), "1," + std::string(host_) + "," + identifier);
    EXPECT_EQ(session_->sourceIdSaves, 2);  // cleared, then stored anew
  }
}

// A stored identifier of this host is returned as it is, and sourceIdSaves stays 0 because nothing
// is written.
TEST_F(SourceIdentifierStore, OneOfThisHostIsKept) {
  const std::string mine = "APKEPTKEPTKEPTKEPTKEPTKEPTKEPT";
  ASSERT_TRUE(platform::WriteConfigValue(kSourceIdSetting,
                                         Encrypt("1," + std::string(host_) + "," + mine)));
  EXPECT_EQ(Identifier(), mine);
  EXPECT_EQ(session_->sourceIdSaves, 0);
}

// KQCONFIG points at a file under /proc, which cannot be created. Both requests return an empty
// identifier, and the save counter stands at two after them.
TEST_F(SourceIdentifierStore, WithoutAWritableStoreTheSessionGivesUpAfterTwoTries) {
  test::ScopedEnv nowhere("KQCONFIG", "/proc/kq-no-such-place/kqapi.conf");
  EXPECT_EQ(Identifier(), "");
  EXPECT_EQ(Identifier(), "");
  EXPECT_EQ(session_->sourceIdSaves, 2);
}

// A missing status list returns KQ_RETURN_NO_STATUS_LIST. A null result pointer is an error. A
// zeroed control record is fatal, and the text pointer is left untouched.
TEST_F(SourceIdentifierStore, TheExportChecksItsArguments) {
  char *text = nullptr;
  EXPECT_EQ(KQGetApiSourceID(&control_, &text, nullptr), KQ_RETURN_NO_STATUS_LIST);
  OwnedStatus status;
  EXPECT_EQ(KQGetApiSourceID(&control_, nullptr, &status), KQ_MESSAGE_ERROR);
  EXPECT_EQ(test::Entries(status),
            (std::vector<std::pair<unsigned, int>>{{2, KQ_ERROR_NULL_ARGUMENT}}));
  KQControlStruct stranger{};
  OwnedStatus again;
  EXPECT_EQ(KQGetApiSourceID(&stranger, &text, &again), KQ_MESSAGE_FATAL);
  EXPECT_EQ(text, nullptr);
}

// Stored values the reading must take or refuse cleanly, through the fuzz
// target's own entry point: ASan watches for overruns and leaks.
TEST(SourceIdentifier, StoredValuesOfAnyShapeAreReadSafely) {
  const std::string texts[] = {"",
                               ",",
                               ",,",
                               "1,,",
                               "1," + std::string(600, 'h') + ",x",
                               std::string(2000, ','),
                               "1,h,\xff\xfe",
                               "AAAA",
                               "////",
                               "A\n"};
  // Each input is one mode byte, 0 or 1, followed by the text, so every text is tried in both
  // modes.
  for (const std::string &text : texts)
    for (uint8_t mode : {0, 1}) {
      std::vector<uint8_t> input{mode};
      input.insert(input.end(), text.begin(), text.end());
      fuzz::StoredSourceIdInput(input.data(), input.size());
    }
}

}  // namespace
}  // namespace kq
