// System error texts, checked against Python's os.strerror.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "session_fixture.h"
#include "wire/status_text.h"

namespace kq::test {
namespace {

// Python's texts for 1 to 133 (the C library's), one per line.
std::vector<std::string> PythonErrorTexts() {
  // The command runs the configured Python with a two-line program that prints os.strerror for 1
  // to 133, and os.strerror takes its texts from the C library.
  std::string command =
      std::string(KQ_PYTHON) + " -c \"import os\nfor n in range(1, 134): print(os.strerror(n))\"";
  std::vector<std::string> texts;
  FILE *pipe = popen(command.c_str(), "r");
  // If the interpreter cannot be started, the list comes back empty and the size check in the test
  // fails.
  if (pipe == nullptr) return texts;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    std::string text = line;
    // fgets keeps the line's newline, and it is dropped so each entry compares equal to the bare
    // text.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    texts.push_back(text);
  }
  pclose(pipe);
  return texts;
}

TEST(ErrnoTextTest, MatchesTheCLibraryTexts) {
  std::vector<std::string> expected = PythonErrorTexts();
  // ASSERT and not EXPECT: with fewer than 133 lines, the loop below would index past the end of
  // the vector.
  ASSERT_EQ(expected.size(), 133u);
  for (int number = 1; number <= 133; ++number) {
    char buffer[128];
    const std::string &text = expected[number - 1];
    // rfind at position 0 is a starts-with test.
    if (text.rfind("Unknown error", 0) == 0) continue;  // numbers the C library leaves without text
    EXPECT_EQ(KQGetErrnoText(number, buffer, sizeof buffer), 0) << number;
    EXPECT_EQ(buffer, text) << number;
  }
}

TEST(ErrnoTextTest, CutsToTheBufferAndReports34) {
  struct Case {
    int number;
    size_t size;
    int result;
    const char *text;
  };
  // ENOENT's text has 25 characters, so size 26 holds it with its terminator and gives 0. Size 25
  // keeps 24 characters and gives 34. Size 10 keeps 9, and size 1 keeps only the terminator. The
  // numbers -1 and 100000 give an empty text and 0.
  const Case cases[] = {
      {ENOENT, 10, 34, "No such f"},
      {ENOENT, 1, 34, ""},
      {ENOENT, 26, 0, "No such file or directory"},
      {ENOENT, 25, 34, "No such file or director"},
      {-1, 16, 0, ""},
      {100000, 16, 0, ""},
  };
  for (const Case &c : cases) {
    char buffer[64];
    // The '#' fill makes any unwritten byte, including a missing terminator, show up in the string
    // comparison.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(KQGetErrnoText(c.number, buffer, c.size), c.result) << c.number << "/" << c.size;
    EXPECT_STREQ(buffer, c.text) << c.number << "/" << c.size;
  }
  char untouched = '#';
  // With size 0 nothing is written, not even a terminator, yet 34 is still reported.
  EXPECT_EQ(KQGetErrnoText(ENOENT, &untouched, 0), 34);
  EXPECT_EQ(untouched, '#');
}

class SystemErrorTextTest : public PrivateEnvironment {};

TEST_F(SystemErrorTextTest, JoinsTheErrorTextAndThePath) {
  const char path[] = "/no/such/file";
  // EXPECT_EQ compares the two pointers here, so the very argument must come back, not a copy of
  // it.
  EXPECT_EQ(KQGetSystemErrorText(path), path);  // no session: the argument itself

  KQControlStruct control{};
  OwnedStatus status;
  ASSERT_EQ(KQInitialization(&control, &status), 0);
  const std::string longPath(300, 'p');
  struct Case {
    int error;
    const char *path;
    std::string text;
  };
  // The cases cover: a null or empty path leaves out the " : " part; errno 0 still gives its text;
  // -5 has no text, so only the path is returned.
  const Case cases[] = {
      {ENOENT, path, "No such file or directory : /no/such/file"},
      {ENOENT, nullptr, "No such file or directory"},
      {ENOENT, "", "No such file or directory"},
      {0, path, "Success : /no/such/file"},
      {-5, path, "/no/such/file"},
      {ENOENT, longPath.c_str(), ("No such file or directory : " + longPath).substr(0, 255)},
  };
  for (const Case &c : cases) {
    errno = c.error;
    EXPECT_EQ(std::string(KQGetSystemErrorText(c.path)), c.text) << c.error;
  }
  // The text becomes an appended text: a long path of a client that works in
  // UTF-8 ends at a character, not inside one.
  std::string accents;
  // 150 two-byte characters make 300 bytes.
  for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
  {
    wire::StatusCharSetScope utf8(platform::kCharSetUtf8);
    errno = ENOENT;
    // Keeping 227 bytes would split a two-byte character, because 227 is odd. The cut falls at 226
    // bytes (113 whole characters), for 254 in all.
    EXPECT_EQ(std::string(KQGetSystemErrorText(accents.c_str())),
              "No such file or directory : " + accents.substr(0, 226));
  }
  // Ends the session started above, after all the cases that need it.
  KQTermination(&control, &status);
}

}  // namespace
}  // namespace kq::test
