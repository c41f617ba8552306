/*
 * Tests the configuration store's reading, writing and removing of named values against a real
 * file in a temporary folder, reached through the KQCONFIG variable. The fixture makes the folder
 * in SetUp, points KQCONFIG at a file under a subfolder that does not exist yet, and deletes
 * everything in TearDown, while SavedVariable puts KQCONFIG back afterwards. The tests cover
 * values that round-trip byte for byte, the escaped one-line-per-value text on disk, fixed-buffer
 * reads, NUL-separated lists, several forked writers at once, refused names and places, files of
 * odd shapes read through the fuzz entry point, and how the file path follows the environment.
 */
#include "platform/config_store.h"

#include "fuzz/config_file_inputs.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kq::platform {
namespace {

// Keeps one environment variable as it was before the test.
class SavedVariable {
 public:
  // The value is copied at once because a later setenv may overwrite the text that getenv pointed
  // to; had_ tells an unset variable from one set to an empty string, so the destructor can
  // restore either.
  explicit SavedVariable(const char *name) : name_(name) {
    const char *value = std::getenv(name);
    if (value != nullptr) saved_ = value;
    had_ = value != nullptr;
  }
  // Overwrites with the saved text, or unsets a variable that was absent, so whatever a test set
  // leaves no trace for later tests.
  ~SavedVariable() {
    if (had_) {
      setenv(name_, saved_.c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; every caller here passes a
  // string literal.
  const char *name_;
  std::string saved_;
  bool had_ = false;
};

// Each test gets its own folder and points KQCONFIG at a file inside it.
class ConfigStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X's in place, so this must be a writable array rather than a
    // pointer to a literal.
    char pattern[] = "/tmp/kq_config_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = folder_ + "/sub/kqapi.conf";  // the folder is made on first write
    setenv("KQCONFIG", path_.c_str(), 1);
  }
  // Removing the whole folder also takes the subfolder and any file the store created there.
  void TearDown() override { std::system(("rm -rf '" + folder_ + "'").c_str()); }

  // Read in binary mode so CR bytes and escape sequences compare exactly as they lie on disk.
  std::string FileText() const {
    std::ifstream file(path_, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  // As a member, this is built when the fixture is constructed, before SetUp changes KQCONFIG, so
  // it saves the outer value; it is destroyed after TearDown and restores that value.
  SavedVariable savedConfig_{"KQCONFIG"};
  std::string folder_;
  std::string path_;
};

TEST_F(ConfigStore, ValuesRoundTripWhateverBytesTheyHold) {
  // Each value exercises one case of the escaping: newline, backslash, NUL, CR, '=' inside the
  // value, surrounding spaces, a lone backslash and a trailing one. The explicit length 10 keeps
  // the embedded NUL, which conversion from a plain literal would cut off.
  const std::string values[] = {
      "plain",
      "",
      "two\nlines",
      "back\\slash\\n",
      std::string("nul\0inside", 10),
      "carriage\r\n",
      "a=b=c",
      "  spaces kept  ",
      "\\",
      "ends with backslash\\",
  };
  for (const std::string &value : values) {
    ASSERT_TRUE(WriteConfigValue("item", value));
    EXPECT_EQ(ReadConfigValue("item"), value) << ::testing::PrintToString(value);
  }
  // The path reported is exactly the KQCONFIG value set in SetUp.
  EXPECT_EQ(ConfigFilePath(), path_);
}

TEST_F(ConfigStore, FileIsPlainTextOneLinePerValue) {
  // The file is written by hand first, with a comment, a blank line and a duplicated name, so the
  // test can see what a rewrite keeps.
  std::system(("mkdir -p '" + folder_ + "/sub'").c_str());
  {
    std::ofstream file(path_);
    file << "# kept comment\n\nother=1\nitem=old\nitem=older duplicate\n";
  }
  ASSERT_TRUE(WriteConfigValue("item", std::string("a\nb\\c\0d", 7)));
  // The rewrite is expected to keep the comment, the blank line and the other line in place,
  // replace the first "item" line and drop its duplicate; on disk the newline becomes \n, the
  // backslash is doubled and the NUL becomes \0.
  EXPECT_EQ(FileText(), "# kept comment\n\nother=1\nitem=a\\nb\\\\c\\0d\n");
  ASSERT_TRUE(WriteConfigValue("new", "x"));
  // A name not yet in the file is appended at the end.
  EXPECT_EQ(FileText(), "# kept comment\n\nother=1\nitem=a\\nb\\\\c\\0d\nnew=x\n");
  ASSERT_TRUE(RemoveConfigValue("other"));
  EXPECT_EQ(ReadConfigValue("other"), std::nullopt);
  EXPECT_EQ(ReadConfigValue("new"), "x");
}

TEST_F(ConfigStore, FixedBufferRead) {
  char buffer[kConfigValueBufferSize];
  // A failed read still leaves the buffer as an empty string; this is checked after both misses.
  EXPECT_FALSE(ReadConfigValue("absent", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
  ASSERT_TRUE(WriteConfigValue("apiSourceID", "1,host,AP123"));
  ASSERT_TRUE(ReadConfigValue("apiSourceID", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "1,host,AP123");
  // 511 characters fit with the NUL, 512 do not.
  ASSERT_TRUE(WriteConfigValue("long", std::string(511, 'x')));
  EXPECT_TRUE(ReadConfigValue("long", buffer, sizeof buffer));
  ASSERT_TRUE(WriteConfigValue("long", std::string(512, 'x')));
  // A value that does not fit is refused whole rather than cut, and the buffer is left empty.
  EXPECT_FALSE(ReadConfigValue("long", buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "");
}

// The reader's side of a list: ask the size, then read into size + 1 bytes.
std::vector<std::string> ReadList(const char *name, int *result) {
  // The odd starting value shows whether the size query really overwrites the size.
  uint32_t size = 12345;
  *result = ReadConfigList(name, nullptr, &size);
  // The list comes back as texts each ended by a NUL, with an empty text closing the list. The
  // capacity passed in is size + 1, and the call is expected to write back the size it actually
  // used.
  std::vector<char> buffer(size + 1, '\0');
  uint32_t capacity = size + 1;
  if (*result == 1) *result = ReadConfigList(name, buffer.data(), &capacity);
  std::vector<std::string> texts;
  if (*result != 1) return texts;
  EXPECT_EQ(capacity, size);
  // Steps from one NUL-ended text to the next and stops at the empty text; for example
  // "alpha\0beta\0\0" yields two texts.
  for (const char *text = buffer.data(); *text != '\0'; text += std::strlen(text) + 1) {
    texts.emplace_back(text);
  }
  return texts;
}

TEST_F(ConfigStore, ServerListRoundTripsAlsoEmpty) {
  const std::vector<std::vector<std::string>> lists = {
      {"alpha", "beta.example.com", "gamma:2000"}, {"only"}, {}};
  for (const std::vector<std::string> &list : lists) {
    ASSERT_TRUE(WriteConfigList("ServerList", list));
    int result = 0;
    EXPECT_EQ(ReadList("ServerList", &result), list);
    EXPECT_EQ(result, 1);
  }
  uint32_t size = 0;
  ASSERT_EQ(ReadConfigList("ServerList", nullptr, &size), 1);
  // An empty list still takes one byte: the NUL of its closing empty text.
  EXPECT_EQ(size, 1u);  // the empty list is its closing empty text

  // Absent: no size, no success.
  size = 77;
  EXPECT_EQ(ReadConfigList("NoSuchList", nullptr, &size), 0);
  EXPECT_EQ(size, 0u);
  // A buffer too small is refused, not filled in part.
  ASSERT_TRUE(WriteConfigList("ServerList", {"alpha", "beta"}));
  char small[8] = {};
  size = sizeof small;
  // "alpha\0beta\0\0" needs 12 bytes, so an 8-byte buffer gets result 0.
  EXPECT_EQ(ReadConfigList("ServerList", small, &size), 0);
  // Empty texts would end the list early and are refused.
  EXPECT_FALSE(WriteConfigList("ServerList", {"a", "", "b"}));
  // A value written as plain text still reads as a well-formed list.
  ASSERT_TRUE(WriteConfigValue("ServerList", "single"));
  int result = 0;
  EXPECT_EQ(ReadList("ServerList", &result), std::vector<std::string>{"single"});
}

// Four forked processes each write 40 names of their own and overwrite "shared" 40 times, which is
// 320 writes racing on one file; afterwards every name must be present.
TEST_F(ConfigStore, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kWriters = 4;
  constexpr int kValuesEach = 40;
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      bool ok = true;
      for (int i = 0; i < kValuesEach; ++i) {
        std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
        // The write comes before "&& ok", so it still runs after an earlier failure.
        ok = WriteConfigValue(name, "value of " + name) && ok;
        ok = WriteConfigValue("shared", name) && ok;
      }
      // _exit keeps the child from returning into the test framework, where it would run the rest
      // of the test and the fixture's cleanup.
      _exit(ok ? 0 : 1);
    }
    children.push_back(child);
  }
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int writer = 0; writer < kWriters; ++writer) {
    for (int i = 0; i < kValuesEach; ++i) {
      std::string name = "w" + std::to_string(writer) + "_" + std::to_string(i);
      EXPECT_EQ(ReadConfigValue(name), "value of " + name);
    }
  }
  // The value all of them overwrote holds one whole write, once.
  std::optional<std::string> shared = ReadConfigValue("shared");
  ASSERT_TRUE(shared.has_value());
  // Each writer's last value for "shared" is "wN_39". Whichever writer finished last, the text
  // from the first '_' onward is "_39".
  EXPECT_EQ(shared->substr(shared->find('_')), "_" + std::to_string(kValuesEach - 1));
  std::string text = FileText();
  // The first and last match being the same place means the file holds exactly one "shared=" line.
  EXPECT_EQ(text.find("shared="), text.rfind("shared="));
  // No temporary file is left behind.
  EXPECT_NE(std::system(("ls '" + folder_ + "/sub' | grep -q tmp").c_str()), 0);
}

TEST_F(ConfigStore, BadNamesAndUnwritablePlaces) {
  // These are the names the one-line name=value format cannot hold: an empty name, one containing
  // '=', one that would read as a comment, and one that spans lines.
  for (const char *name : {"", "a=b", "#comment", "two\nlines"}) {
    EXPECT_FALSE(WriteConfigValue(name, "x")) << name;
    EXPECT_EQ(ReadConfigValue(std::string_view(name)), std::nullopt);
  }
  EXPECT_FALSE(WriteConfigValue(nullptr, "x"));
  EXPECT_TRUE(ConfigIsWritable());
  // A path below a plain file can never be written, whoever runs the test.
  setenv("KQCONFIG", "/dev/null/kqapi.conf", 1);
  EXPECT_FALSE(ConfigIsWritable());
  EXPECT_FALSE(WriteConfigValue("item", "x"));
  EXPECT_EQ(ReadConfigValue("item"), std::nullopt);
}

// Files as they may lie on disk, read and rewritten as the fuzz target does:
// whatever surrounds it, a value written reads back as written.
TEST_F(ConfigStore, FilesOfAnyShapeKeepWhatIsWritten) {
  // The fuzz input is laid out as the name, a NUL, the value, a NUL, then the file's whole text.
  const auto input = [](const std::string &name, const std::string &value,
                        const std::string &file) {
    std::string bytes = name;
    bytes.push_back('\0');
    bytes += value;
    bytes.push_back('\0');
    bytes += file;
    return bytes;
  };
  const struct {
    const char *name;
    std::string bytes;
    bool written;
  } cases[] = {
      {"the name twice", input("a", "new", "a=1\na=2\n"), true},
      {"lines ended by CR LF", input("a", "v", "a=1\r\nb=2\r\n"), true},
      {"no newline at the end", input("a", "v", "b=2\na=1"), true},
      {"a value that ends in a lone backslash", input("a", "v\\", "a=x\\"), true},
      {"lines without '=' and empty names", input("a", "v", "bare\n=x\n\n#a=3\n"), true},
      {"a name that is a comment", input("#a", "v", "#a=1\n"), false},
      {"a name holding '='", input("a=b", "v", ""), false},
      {"an empty name", input("", "v", "=1\n"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const fuzz::ConfigFileOutcome outcome = fuzz::ConfigFileInput(
        folder_ + "/kqapi.conf", reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(outcome.written, c.written);
    EXPECT_TRUE(outcome.consistent);
  }
}

TEST(ConfigStorePath, FollowsTheEnvironment) {
  // All three variables are changed below, and these objects restore them when the test ends.
  SavedVariable config("KQCONFIG"), xdg("XDG_CONFIG_HOME"), home("HOME");
  // The expected order is this: a non-empty KQCONFIG is used as written; otherwise an absolute
  // XDG_CONFIG_HOME plus "/kqapi/kqapi.conf"; an empty or relative XDG_CONFIG_HOME falls back to
  // HOME plus "/.config/kqapi/kqapi.conf".
  struct Case {
    const char *kqconfig;
    const char *xdgConfigHome;
    const char *home;
    const char *expected;
  } cases[] = {
      {"/etc/kq.conf", "/x", "/h", "/etc/kq.conf"},
      {"", "/x", "/h", "/x/kqapi/kqapi.conf"},
      {nullptr, "/x", "/h", "/x/kqapi/kqapi.conf"},
      {nullptr, "", "/h", "/h/.config/kqapi/kqapi.conf"},
      {nullptr, "relative", "/h", "/h/.config/kqapi/kqapi.conf"},
  };
  for (const Case &c : cases) {
    // A null value in a case stands for an unset variable rather than an empty one.
    auto put = [](const char *name, const char *value) {
      if (value == nullptr) {
        unsetenv(name);
      } else {
        setenv(name, value, 1);
      }
    };
    put("KQCONFIG", c.kqconfig);
    put("XDG_CONFIG_HOME", c.xdgConfigHome);
    put("HOME", c.home);
    EXPECT_EQ(ConfigFilePath(), c.expected);
  }
}

}  // namespace
}  // namespace kq::platform
