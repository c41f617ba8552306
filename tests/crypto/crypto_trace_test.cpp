/*
 * Checks the crypto trace. It covers how KQCRYPTOTRACELEVEL is parsed, how buffers are rendered,
 * the trace file's permissions and line layout, and whole lines from concurrent threads. It also
 * checks that no secret handled by the password, hash and text encryption calls appears in the
 * trace. Whether the trace opens is settled on its first use from KQCRYPTOTRACE. So the fixture
 * resets the trace before and after each test, and each test calls Open before its first trace
 * call. Each test writes to a scratch file named after the test.
 */
#include "crypto/crypto_trace.h"

#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "crypto/base64.h"
#include "crypto/crypto_settings.h"
#include "crypto/data_cipher.h"
#include "crypto/password_encryption.h"
#include "crypto/password_hash.h"
#include "crypto/text_encryption.h"
#include "crypto_test_util.h"
#include "kq/wire_types.h"

namespace kq::crypto {
namespace {

using test::Bytes;

std::string ReadText(const std::string &path) {
  Bytes bytes = test::ReadFile(path);
  return std::string(bytes.begin(), bytes.end());
}

// Each test starts with no trace opened yet and the environment it sets.
class CryptoTraceTest : public testing::Test {
 protected:
  void SetUp() override {
    path_ = test::ScratchPath(
        std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".trace");
    // A file left from an earlier run is removed, so each test reads only what it wrote.
    std::remove(path_.c_str());
    ResetCryptoTraceForTesting();
  }
  void TearDown() override {
    unsetenv("KQCRYPTOTRACE");
    unsetenv("KQCRYPTOTRACELEVEL");
    ResetCryptoTraceForTesting();
  }
  // Open only sets the environment; the file is created by the next trace call.
  void Open(const char *level) {
    setenv("KQCRYPTOTRACE", path_.c_str(), 1);
    if (level != nullptr)
      setenv("KQCRYPTOTRACELEVEL", level, 1);
    else
      unsetenv("KQCRYPTOTRACELEVEL");
  }
  std::string path_;
};

TEST(CryptoTraceLevelTest, LevelArithmetic) {
  struct Case {
    const char *text;
    std::uint32_t level;
  } cases[] = {{nullptr, 3},     {"", 3},   {"256", 275}, {"abc", 19},
               {"  +512x", 531}, {"0", 19}, {"1", 19},    {"4", 23}};
  for (const Case &c : cases)
    EXPECT_EQ(ParseCryptoTraceLevel(c.text), c.level) << (c.text ? c.text : "(none)");
}

TEST(CryptoTraceBufferTest, BufferText) {
  int inserted = -1;
  EXPECT_EQ(FormatTraceBuffer(nullptr, 0, &inserted), "<-- Zero Length -->");
  // The bytes 0, 10, 13 and 7 print as '_', 'N', 'R' and 'B', while printable bytes stay as they
  // are.
  const std::uint8_t special[] = {0, 10, 13, 7, 'A'};
  EXPECT_EQ(FormatTraceBuffer(special, 5, &inserted), "_NRBA");
  EXPECT_EQ(inserted, 0);
  struct Case {
    std::size_t length;
    int inserted;
  } cases[] = {{80, 0}, {81, 0}, {82, 1}, {163, 1}, {164, 2}};
  for (const Case &c : cases) {
    Bytes bytes(c.length, 'x');
    std::string text = FormatTraceBuffer(bytes.data(), bytes.size(), &inserted);
    EXPECT_EQ(inserted, c.inserted) << c.length;
    EXPECT_EQ(text.size(), c.length + static_cast<std::size_t>(c.inserted));
    if (c.inserted == 2) {
      EXPECT_EQ(text.back(), '\n');
    }
  }
}

TEST(CryptoTraceTimeTest, LocalTimeCopy) {
  std::tm record;
  // 365 days of seconds after the epoch is the start of 1971 in UTC, and tm_year counts from 1900,
  // hence 71. The function returns the record it was given.
  ASSERT_EQ(LocalTimeCopy(86400 * 365, &record), &record);
  EXPECT_EQ(record.tm_year, 71);
}

TEST_F(CryptoTraceTest, NoVariableMeansNoFileForTheWholeProcess) {
  unsetenv("KQCRYPTOTRACE");
  // This first call, made with no variable set, settles that there is no trace. Setting the
  // variables afterwards opens nothing, and the level stays 0.
  CryptoTrace(kTraceFailure, "first\n");
  Open("65535");
  CryptoTrace(kTraceFailure, "second\n");
  struct stat info;
  EXPECT_NE(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(CryptoTraceLevel(), 0u);
}

// The trace is the user's alone: created 0600, a 0644 file found at the
// name becomes 0600, and a symbolic link at the name is not followed (no
// trace then, nothing written through it).
TEST_F(CryptoTraceTest, TheTraceFileIsPrivateAndNeverALink) {
  enum class Found { kNothing, kOwnFile, kLink };
  for (Found found : {Found::kNothing, Found::kOwnFile, Found::kLink}) {
    SCOPED_TRACE(static_cast<int>(found));
    // The trace is reset each round, because the decision to open or not holds until a reset.
    ResetCryptoTraceForTesting();
    std::remove(path_.c_str());
    const std::string target = path_ + ".target";
    std::remove(target.c_str());
    if (found == Found::kOwnFile) test::WriteFile(path_, Bytes{'o', 'l', 'd', '\n'});
    if (found == Found::kLink) {
      test::WriteFile(target, Bytes{'o', 'l', 'd', '\n'});
      ASSERT_EQ(symlink(target.c_str(), path_.c_str()), 0);
    }
    // On the own file, 0644 shows whether the trace tightens the mode. In the link case it marks
    // the target, which the trace must leave untouched.
    chmod(found == Found::kLink ? target.c_str() : path_.c_str(), 0644);
    Open(nullptr);
    CryptoTrace(kTraceFailure, "failure line\n");
    struct stat info;
    if (found == Found::kLink) {
      EXPECT_EQ(CryptoTraceLevel(), 0u);
      EXPECT_EQ(ReadText(target), "old\n");
      ASSERT_EQ(stat(target.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0644u);
      std::remove(target.c_str());
      std::remove(path_.c_str());
    } else {
      ASSERT_EQ(stat(path_.c_str(), &info), 0);
      EXPECT_EQ(info.st_mode & 0777, 0600u);
      const std::string text = ReadText(path_);
      EXPECT_NE(text.find("failure line"), std::string::npos);
      // rfind at position 0 tests for a prefix. An old file keeps its "old\n" line at the start,
      // with new lines appended after it; with no earlier file, the empty prefix always matches.
      EXPECT_EQ(text.rfind(found == Found::kOwnFile ? "old\n" : "", 0), 0u);  // appended
    }
  }
}

TEST_F(CryptoTraceTest, DefaultLevelWritesOpeningAndFailureLinesOnly) {
  // Without a level the trace runs at 3. That writes the opening and failure lines, but not the
  // entry line or the cipher input buffer.
  Open(nullptr);
  CryptoTrace(kTraceEntry, "entry line\n");
  CryptoTrace(kTraceFailure, "failure line %d\n", 42);
  CryptoTraceBuffer("abc", 3, "Label:", kTraceCipherIn);
  std::string text = ReadText(path_);
  // Each line starts with a timestamp and two numbers in parentheses; the first number is the
  // process id, which is checked below. A line of 57 dashes follows the opening line.
  std::regex layout(
      R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} \(\d+:\d+\) Trace file Opened TraceLevel\(3\)
-{57}
[A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{4} \d{2}:\d{2}:\d{2} \(\d+:\d+\) failure line 42
$)");
  EXPECT_TRUE(std::regex_match(text, layout)) << text;
  EXPECT_NE(text.find("(" + std::to_string(getpid()) + ":"), std::string::npos);
}

TEST_F(CryptoTraceTest, BufferLineLayout) {
  // At level "128" buffer lines are written. The 80-byte buffer stays on its label's line. The
  // 164-byte one starts on the next line, breaks after each 82 bytes and is followed by a line of
  // 57 dashes. The empty one shows the zero-length marker.
  Open("128");
  Bytes shortBuffer(80, 'a'), longBuffer(164, 'b');
  CryptoTraceBuffer(shortBuffer.data(), shortBuffer.size(), "Short:", kTraceCipherIn);
  CryptoTraceBuffer(longBuffer.data(), longBuffer.size(), "Long:", kTraceCipherIn);
  CryptoTraceBuffer(nullptr, 0, "Empty:", kTraceCipherIn);
  std::string text = ReadText(path_);
  EXPECT_NE(text.find(") Short: [" + std::string(80, 'a') + "]\n"), std::string::npos) << text;
  EXPECT_NE(text.find(") Long: \n[" + std::string(82, 'b') + "\n" + std::string(82, 'b') + "\n]\n" +
                      std::string(57, '-') + "\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(") Empty: [<-- Zero Length -->]\n"), std::string::npos);
}

TEST_F(CryptoTraceTest, ThreadsWriteWholeLines) {
  Open("256");
  // Two threads each write 200 lines of 200 marks, at level 256, where entry lines are written.
  auto writer = [](char mark) {
    std::string payload(200, mark);
    for (int i = 0; i < 200; ++i) CryptoTrace(kTraceEntry, "%s\n", payload.c_str());
  };
  std::thread first(writer, 'x'), second(writer, 'y');
  first.join();
  second.join();
  std::string text = ReadText(path_);
  std::regex line(R"(^.* \((\d+):(\d+)\) ([xy])\3{199}$)");
  // Reading starts just past the dashed line: 57 dashes plus the newline make 58 characters.
  std::size_t lines = 0, start = text.find(std::string(57, '-') + "\n") + 58;
  std::string threadOfX, threadOfY;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1, ++lines) {
    std::smatch match;
    std::string one = text.substr(start, end - start);
    ASSERT_TRUE(std::regex_match(one, match, line)) << one;
    // Every line must be whole, one mark repeated 200 times. The second number in the parentheses
    // must stay the same for all lines of one mark and differ between the two marks.
    std::string &owner = match[3] == "x" ? threadOfX : threadOfY;
    if (owner.empty()) owner = match[2];
    EXPECT_EQ(owner, match[2]);
  }
  EXPECT_EQ(lines, 400u);
  EXPECT_NE(threadOfX, threadOfY);
}

// Decrypting a password form traces the decoded bytes once the salted buffer
// has been decrypted, before the verdict on a failure.
TEST_F(CryptoTraceTest, PasswordDecryptionLinesInOrder) {
  // At level 768 the function and buffer lines of decryption are written.
  Open("768");
  Bytes keyBytes = test::PatternBytes(24, 7), wrongKeyBytes(24, 0x5a);
  KQBufStruct key{24, reinterpret_cast<char *>(keyBytes.data())};
  KQBufStruct wrongKey{24, reinterpret_cast<char *>(wrongKeyBytes.data())};
  char form[121] = {};
  ASSERT_EQ(EncryptCharPasswordEx("pw", &key, form), 0u);
  char copy[121];
  std::memcpy(copy, form, sizeof copy);
  ASSERT_EQ(DecryptCharPasswordEx(&key, copy), 0u);
  std::memcpy(copy, form, sizeof copy);
  // A wrong key must give 9004, after the salted buffer has been decrypted and traced.
  ASSERT_EQ(DecryptCharPasswordEx(&wrongKey, copy), 9004u);
  std::string trace = ReadText(path_);
  std::size_t from = 0;
  // Each search starts from the end of the previous match. So the wrong-key run's lines must
  // follow the successful run's, and its FAILED line must come after its decrypted buffer line.
  for (int run = 0; run < 2; ++run) {
    std::vector<std::string> order = {") DecryptPasswordEx\n", ") CRYPTLIB_DecryptBuffer\n",
                                      ") Decrypt Buffer:"};
    if (run == 1) order.push_back(") Decrypt Password:[FAILED]\n");
    for (const std::string &line : order) {
      std::size_t at = trace.find(line, from);
      ASSERT_NE(at, std::string::npos) << "run " << run << ": " << line << " after " << from << "\n"
                                       << trace;
      from = at + line.size();
    }
  }
}

std::string ContainsWhich(const std::string &haystack,
                          const std::vector<std::pair<std::string, std::string>> &needles) {
  std::string found;
  // Empty needles are skipped because every string contains the empty string. The result names the
  // needles found, so "" means none.
  for (const auto &[name, needle] : needles)
    if (!needle.empty() && haystack.find(needle) != std::string::npos) found += name + " ";
  return found;
}

TEST_F(CryptoTraceTest, NoSecretReachesTheTrace) {
  // Level 65535 sets all the low sixteen bits, so every line these calls trace at those levels is
  // written.
  Open("65535");
  const char password[] = "Tr4ce-Secret!pw";
  SecretBytes<kPasswordKeyBytes> keyA = BuiltInPasswordKey(PasswordKeyRole::A);
  KQBufStruct key{static_cast<std::uint32_t>(kPasswordKeyBytes),
                  reinterpret_cast<char *>(keyA.bytes)};
  Bytes wrongKeyBytes(24, 0x5a);
  KQBufStruct wrongKey{24, reinterpret_cast<char *>(wrongKeyBytes.data())};

  char form[121] = {};
  ASSERT_EQ(EncryptCharPasswordEx(password, &key, form), 0u);
  std::string formText = form;
  char copy[121];
  std::memcpy(copy, form, sizeof copy);
  // The password, the hash and the text cipher are all driven through both their failing and their
  // succeeding paths, so every trace line they produce is searched.
  EXPECT_EQ(DecryptCharPasswordEx(&wrongKey, copy), 9004u);
  std::memcpy(copy, form, sizeof copy);
  ASSERT_EQ(DecryptCharPasswordEx(&key, copy), 0u);
  EXPECT_STREQ(copy, password);

  char hashed[31] = {};
  std::strcpy(hashed, password);
  ASSERT_EQ(HashPassword(hashed), 0u);

  SecretText keyText = BuiltInKeyText();
  const char clearText[] = "<doc>clear-text-secret</doc>";
  char *encrypted = nullptr, *decrypted = nullptr;
  ASSERT_EQ(EncryptCharData(1, clearText, keyText.text, &encrypted), 0u);
  ASSERT_EQ(DecryptCharData(1, encrypted, keyText.text, &decrypted), 0u);
  EXPECT_STREQ(decrypted, clearText);
  char *failed = nullptr;
  EXPECT_EQ(DecryptCharData(1, encrypted, "0123456789abcdefXYZ", &failed), 9004u);
  std::string encryptedText = encrypted;
  std::free(encrypted);
  std::free(decrypted);

  unsigned char *formBytes = nullptr;
  std::int32_t formCount = 0;
  ASSERT_EQ(KQDecodeBase64(formText.c_str(), &formBytes, &formCount), 0u);
  // Only the first 32 decoded bytes of the form are searched for.
  std::string formRaw(reinterpret_cast<char *>(formBytes), 32);
  std::free(formBytes);

  std::string trace = ReadText(path_);
  // These two names show that the calls did write to the trace, so an empty search result cannot
  // come from an empty file.
  ASSERT_NE(trace.find("EncryptCharPasswordEx"), std::string::npos);
  ASSERT_NE(trace.find("macVerifierLocal"), std::string::npos);
  std::string keyRaw(reinterpret_cast<char *>(keyA.bytes), kPasswordKeyBytes);
  SecretBytes<kSaltIvBytes> iv = SaltIv();
  // Only the first line of the encrypted text is searched for.
  std::string firstLine = encryptedText.substr(0, encryptedText.find('\n'));
  // ContainsWhich returns "" only when none of the secrets appears in the trace, in any of these
  // raw, hex, encoded or partial shapes.
  EXPECT_EQ(ContainsWhich(
                trace, {{"password", password},
                        {"password form", formText},
                        {"password form bytes", formRaw},
                        {"hash form", hashed},
                        {"key A", keyRaw},
                        {"key A DES key", keyRaw.substr(0, 8)},
                        {"key A hex", test::Hex(keyA.bytes, kPasswordKeyBytes)},
                        {"key text", keyText.text},
                        {"salt IV", std::string(reinterpret_cast<char *>(iv.bytes), kSaltIvBytes)},
                        {"clear text", clearText},
                        {"text form", firstLine}}),
            "");
}

}  // namespace
}  // namespace kq::crypto
