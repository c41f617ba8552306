// Session settings read from the environment when a session starts.
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/core/session_settings.h"
#include "session_fixture.h"

namespace kq::test {
namespace {

// Every variable the session reads, unset unless a case sets it.
constexpr const char *kVariables[] = {"KQAPITIMEOUTS", "KQOVERLAYGROUPS",     "KQAPILOGGING",
                                      "KQRPC",         "KQRPC_RESPONSE_SIZE", "KQTCPPORT"};

// Each test starts from a session whose variables are all unset: SetUp unsets every name in
// kVariables. Start sets one variable, initializes, and keeps the session context for the checks.
// End terminates the session, and TearDown ends it again after the tests' own End calls.
class SessionSettingsTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    // Each ScopedEnv built with nullptr unsets its variable and is held in cleared_ for the whole
    // test, so only the one variable Start sets is present.
    for (const char *name : kVariables)
      cleared_.emplace_back(std::make_unique<ScopedEnv>(name, nullptr));
  }

  // Starts a session with one variable set and keeps it for the checks.
  int Start(const char *name, const char *value) {
    // The setting lasts only for this call, so any check after Start shows what initialization
    // itself read.
    ScopedEnv setting(name, value);
    // Freed before reuse so status_ holds only the entries of this start, which the program test
    // reads by index.
    FreeKQStatusList(&status_, 0);
    int result = KQInitialization(&control_, &status_);
    // Taken even when initialization returns 1: a refused program still leaves a session to
    // inspect.
    session_ = GetSessionContext(&control_, nullptr);
    return result;
  }
  void End() {
    // A separate status keeps termination entries out of status_.
    OwnedStatus status;
    KQTermination(&control_, &status);
    session_ = nullptr;
  }
  void TearDown() override {
    End();
    PrivateEnvironment::TearDown();
  }

  KQControlStruct control_{};
  OwnedStatus status_;
  SessionContext *session_ = nullptr;

 private:
  std::vector<std::unique_ptr<ScopedEnv>> cleared_;
};

TEST_F(SessionSettingsTest, ReadsTheThreeTimeouts) {
  struct Case {
    const char *value;
    int normal, longer, extraLong;
  };
  // The defaults are 120, 300 and 1800. Fields split on ':' or ';' fill normal, long and
  // extra-long in order. A zero, negative or non-numeric field keeps its default, and fields past
  // the third are ignored. For example, "-5:7" keeps 120, sets 7 and keeps 1800. In " 45x;9", the
  // leading space and the trailing text around 45 are skipped.
  const Case cases[] = {
      {nullptr, 120, 300, 1800},    {"60", 60, 300, 1800},    {"0:400", 120, 400, 1800},
      {"a;b;c;50", 120, 300, 1800}, {"10;20:30", 10, 20, 30}, {"-5:7", 120, 7, 1800},
      {":400", 120, 400, 1800},     {" 45x;9", 45, 9, 1800},  {"1:2:3:4", 1, 2, 3},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Start("KQAPITIMEOUTS", c.value), 0);
    EXPECT_EQ(session_->normalTimeout, c.normal) << (c.value ? c.value : "unset");
    EXPECT_EQ(session_->longTimeout, c.longer) << (c.value ? c.value : "unset");
    EXPECT_EQ(session_->extraLongTimeout, c.extraLong) << (c.value ? c.value : "unset");
    End();
  }
}

TEST_F(SessionSettingsTest, ReadsTwoOverlayGroups) {
  const std::string longGroup(300, 'g');
  struct Case {
    const char *value;
    std::string first, second;
  };
  // Only the first two fields are kept, and an empty field leaves its group empty. A 300-character
  // group is cut to 254 characters.
  const Case cases[] = {
      {nullptr, "", ""},    {"one:two;three", "one", "two"},
      {"solo", "solo", ""}, {"one;", "one", ""},
      {";two", "", "two"},  {longGroup.c_str(), std::string(254, 'g'), ""},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(Start("KQOVERLAYGROUPS", c.value), 0);
    EXPECT_EQ(session_->overlayGroup1, c.first);
    EXPECT_EQ(session_->overlayGroup2, c.second);
    End();
  }
}

TEST_F(SessionSettingsTest, KeepsAResponseSizeWithinItsBounds) {
  // Sizes from 4096 to 10000000, both inclusive, are taken. Anything else, including text or a
  // negative number, gives 500000.
  const std::pair<const char *, int> cases[] = {
      {nullptr, 500000},    {"4095", 500000}, {"4096", 4096},    {"10000000", 10000000},
      {"10000001", 500000}, {"abc", 500000},  {"-4096", 500000},
  };
  for (auto [value, expected] : cases) {
    ASSERT_EQ(Start("KQRPC_RESPONSE_SIZE", value), 0);
    EXPECT_EQ(session_->responseChunkSize, expected) << (value ? value : "unset");
    End();
  }
}

TEST_F(SessionSettingsTest, AcceptsOnlyTheKnownPrograms) {
  struct Case {
    const char *value;
    int result;
    uint32_t program;
    uint32_t fixed;
  };
  // Accepted values set programFixed to 1. Zero is accepted but fixes program 0. Refused
  // neighbours such as 390601 or 390695 return 1 and leave nothing fixed.
  const Case cases[] = {
      {nullptr, 0, 0, 0},       {"0", 0, 0, 1},           {"390600", 0, 390600, 1},
      {"390603", 0, 390603, 1}, {"390619", 0, 390619, 1}, {"390669", 0, 390669, 1},
      {"390680", 0, 390680, 1}, {"390694", 0, 390694, 1}, {"390670", 1, 0, 0},
      {"390618", 1, 0, 0},      {"390695", 1, 0, 0},      {"390601", 1, 0, 0},
      {"-1", 1, 0, 0},
  };
  for (const Case &c : cases) {
    const char *shown = c.value ? c.value : "unset";
    ASSERT_EQ(Start("KQRPC", c.value), c.result) << shown;
    ASSERT_NE(session_, nullptr) << shown;
    EXPECT_EQ(session_->fixedProgram, c.program) << shown;
    EXPECT_EQ(session_->programFixed, c.fixed) << shown;
    // A refusal adds exactly one entry, of type 1, with the refused text appended.
    if (c.result == 1) {
      ASSERT_EQ(Entries(status_),
                (std::vector<std::pair<unsigned, int>>{{1, KQ_WARN_RPC_PROGRAM_REFUSED}}));
      EXPECT_STREQ(status_.items[0].appendedText, c.value);
    }
    End();
  }
}

TEST_F(SessionSettingsTest, TakesOnlyAPortInTheRangeOfTcpPorts) {
  // Ports 0 through 65535 are taken. Anything outside returns 1 and leaves the port 0. The
  // transport kind stays "circuit_n" in every case.
  const std::tuple<const char *, int, int32_t> cases[] = {
      {nullptr, 0, 0}, {"5000", 0, 5000}, {"65535", 0, 65535}, {"0", 0, 0},
      {"65536", 1, 0}, {"70000", 1, 0},   {"-1", 1, 0},
  };
  for (auto [value, result, port] : cases) {
    EXPECT_EQ(Start("KQTCPPORT", value), result) << (value ? value : "unset");
    EXPECT_EQ(session_->tcpPort, port) << (value ? value : "unset");
    EXPECT_STREQ(session_->transportKind, "circuit_n");
    End();
  }
}

TEST_F(SessionSettingsTest, ReadsTheNamesTheCatalogueGivesTheVariables) {
  // The catalogue renames the variables, so the refused KQRPC value is never read and
  // initialization succeeds with the catalogue names' values.
  WriteCatalog({{255, {{84, "SITE_PROGRAM"}, {86, "SITE_CHUNK"}, {87, "SITE_PORT"}}}});
  ScopedEnv builtInProgram("KQRPC", "390670");
  ScopedEnv program("SITE_PROGRAM", "390603");
  ScopedEnv chunk("SITE_CHUNK", "8192");
  ASSERT_EQ(Start("SITE_PORT", "7000"), 0);
  EXPECT_EQ(session_->fixedProgram, 390603u);
  EXPECT_EQ(session_->responseChunkSize, 8192);
  EXPECT_EQ(session_->tcpPort, 7000);
}

// The recording seam: notes the file names each session asks for.
std::vector<std::pair<std::string, std::string>> recordingRequests;

// Null file names are recorded as "(default)" so that the default can be told apart from a named
// file.
int NoteRecording(SessionContext &, const char *commandFile, const char *resultsFile) {
  recordingRequests.emplace_back(commandFile ? commandFile : "(default)",
                                 resultsFile ? resultsFile : "(default)");
  return 0;
}

TEST_F(SessionSettingsTest, NamesTheRecordingFilesOfLaterSessionsByTheirNumber) {
  SessionSeams seams = DefaultSessionSeams();
  seams.startRecording = NoteRecording;
  // The previous seams are kept for restoring at the end. The counter is reset so that numbered
  // names start at 1.
  SessionSeams previous = ReplaceSessionSeams(seams);
  ResetRecordingFileCounter();
  recordingRequests.clear();

  // Per the expected list, "0" asks for no recording, "1" asks for the default files, and "65"
  // asks for files numbered by the counter.
  Start("KQAPILOGGING", "0");
  End();
  Start("KQAPILOGGING", "1");
  EXPECT_EQ(session_->recordingFlags, 1u);
  End();
  Start("KQAPILOGGING", "65");
  End();
  {
    ScopedEnv logging("KQAPILOGGING", "1");
    KQControlStruct control{};
    OwnedStatus status;
    // A command file given to the call is used as given, while the null results file stays
    // default.
    ASSERT_EQ(KQInitializationWithLogs(&control, "cmd.log", nullptr, 0, &status), 0);
    KQTermination(&control, &status);
  }
  ReplaceSessionSeams(previous);

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"(default)", "(default)"},
      {"kqapicmd_1.log", "kqapires_1.log"},
      {"cmd.log", "(default)"},
  };
  EXPECT_EQ(recordingRequests, expected);
}

}  // namespace
}  // namespace kq::test
