// Fixtures of the session tests: a private environment (configuration file,
// message catalogue made with gencat, environment variables) and a session.
#ifndef KQ_TESTS_SESSION_FIXTURE_H
#define KQ_TESTS_SESSION_FIXTURE_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kqapi.h"
#include "session/core/session_context.h"

namespace kq::test {

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value != nullptr)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// Catalogue texts by set, then number.
using CatalogTexts = std::map<int, std::map<int, std::string>>;

// A temporary folder with a configuration file of its own (KQCONFIG) that
// names the folder as the catalogue's, and nothing else: no catalogue until
// WriteCatalog, no server list until WriteConfig.
class PrivateEnvironment : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kq_session_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    config_.emplace("KQCONFIG", (folder_ / "kqapi.conf").c_str());
    nlspath_.emplace("NLSPATH", (folder_ / "nls" / "%N").c_str());
    WriteConfig({});
    KQReopenCatalog();  // none kept open from an earlier test
    if (KQCatalogDescriptor != -1) FAIL() << "a catalogue was found outside the test folder";
  }
  void TearDown() override {
    std::filesystem::remove_all(folder_);
    KQReopenCatalog();  // finds none: closes a catalogue kept open by the test
  }

  // Rewrites the configuration file with CatalogDirectory and these lines.
  void WriteConfig(const std::vector<std::string> &lines) {
    std::ofstream file(folder_ / "kqapi.conf", std::ios::trunc);
    file << "CatalogDirectory=" << folder_.string() << "\n";
    for (const std::string &line : lines) file << line << "\n";
  }

  // Makes "quillon.cat" in the folder from the texts with gencat. A new file
  // replaces the old one, so a catalogue kept open keeps its old texts.
  void WriteCatalog(const CatalogTexts &texts) {
    std::filesystem::path source = folder_ / "quillon.msg";
    {
      std::ofstream file(source, std::ios::trunc);
      for (const auto &[set, numbers] : texts) {
        file << "$set " << set << "\n";
        for (const auto &[number, text] : numbers) file << number << " " << text << "\n";
      }
    }
    std::filesystem::path made = folder_ / "made.cat";
    std::filesystem::remove(made);
    std::string command = "gencat " + made.string() + " " + source.string();
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::filesystem::rename(made, folder_ / "quillon.cat");
  }

  std::filesystem::path folder_;

 private:
  std::optional<ScopedEnv> config_;
  std::optional<ScopedEnv> nlspath_;
};

// The message numbers and types of a status list, in order.
inline std::vector<std::pair<unsigned, int>> Entries(const KQStatusList &status) {
  std::vector<std::pair<unsigned, int>> entries;
  for (unsigned i = 0; i < status.numItems; ++i)
    entries.emplace_back(status.items[i].messageType, status.items[i].messageNum);
  return entries;
}

// A status list released at the end of the scope.
struct OwnedStatus : KQStatusList {
  OwnedStatus() : KQStatusList{0, nullptr} {}
  ~OwnedStatus() { FreeKQStatusList(this, 0); }
  OwnedStatus(const OwnedStatus &) = delete;
  OwnedStatus &operator=(const OwnedStatus &) = delete;
};

// Starts a session on control (cleared first) for user "Demo", with the
// password when one is given, whose server 127.0.0.1 is reached directly on
// port: no port or program of its own is left on the session. session is
// the session started.
inline void OpenLoopbackSession(KQControlStruct &control, int port, const char *password,
                                SessionContext *&session) {
  std::memset(&control, 0, sizeof control);
  std::strcpy(control.user, "Demo");
  if (password != nullptr) std::strcpy(control.password, password);
  std::strcpy(control.server, "127.0.0.1");
  OwnedStatus status;
  ASSERT_LE(KQInitialization(&control, &status), 1);
  session = static_cast<SessionContext *>(control.session);
  session->tcpPort = 0;
  session->fixedProgram = 0;
  OwnedStatus portStatus;
  ASSERT_EQ(KQSetServerPort(&control, "127.0.0.1", port, 0, &portStatus), 0);
}

// Ends the session on control, when one was started.
inline void CloseSession(KQControlStruct &control) {
  if (control.session != nullptr) {
    OwnedStatus status;
    KQTermination(&control, &status);
  }
}

}  // namespace kq::test

#endif
