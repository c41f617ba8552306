// Fixture of the recording tests: a private folder that is also the working
// directory (where the default recording files go), KQAPILOGGING as each test
// sets it, and reading back what the files hold.
#ifndef KQ_TESTS_RECORDING_FIXTURE_H
#define KQ_TESTS_RECORDING_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "kqapi.h"
#include "session/core/session_settings.h"
#include "session/session_fixture.h"

namespace kq::test {

// The lines of a text, without their line ends.
inline std::vector<std::string> SplitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class RecordingTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    ResetRecordingFileCounter();
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    logging_.reset();
    PrivateEnvironment::TearDown();
  }

  // KQAPILOGGING for the rest of the test (NULL unsets it).
  void SetFlags(const char *flags) {
    logging_.reset();
    logging_.emplace("KQAPILOGGING", flags);
  }

  std::string Read(const std::string &name) const {
    std::ifstream file(folder_ / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  std::vector<std::string> Lines(const std::string &name) const { return SplitLines(Read(name)); }
  bool Exists(const std::string &name) const { return std::filesystem::exists(folder_ / name); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder_)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("kqapi", 0) == 0 && name != "kqapi.conf") names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path previous_;
  std::optional<ScopedEnv> logging_;
};

}  // namespace kq::test

#endif
