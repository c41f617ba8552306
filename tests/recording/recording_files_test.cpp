// The recording switches, the two files and their names, the record header,
// pause records and call times.
#include <sys/stat.h>

#include "platform/message_numbers.h"
#include "recording/call_timing.h"
#include "recording/command_lines.h"
#include "recording/recording_files.h"
#include "recording/recording_flags.h"
#include "recording/results_section.h"
#include "recording_fixture.h"
#include "session/core/session_context.h"

namespace kq::test {
namespace {

using Strings = std::vector<std::string>;

// A session started with KQInitialization, ended with the object.
struct Session {
  // Keeps the return code of KQInitialization in result so a test can check it; the constructor
  // does not look at the status it was given.
  Session() {
    OwnedStatus status;
    result = KQInitialization(&control, &status);
  }
  ~Session() {
    OwnedStatus status;
    KQTermination(&control, &status);
  }
  // Casts the opaque pointer that KQInitialization stored in control.session, so tests call it
  // only on a session whose initialization set that pointer.
  SessionContext &context() { return *static_cast<SessionContext *>(control.session); }
  KQControlStruct control{};
  int result = 0;
};

// The command file's record of KQInitialization: a three-line header naming the call, then its
// short command word. kInitSection is the results section for the same call, which opens with an
// empty line.
const Strings kInitRecord = {"#", "# KQInitialization", "#", "init"};
const Strings kInitSection = {"", "   KQInitialization results", "Return Code: OK",
                              "Status List: 0 items"};

TEST_F(RecordingTest, OnlyANonZeroNumberStartsRecording) {
  // The unset, empty, zero and non-numeric settings all leave recordingOn false, and no kqapi file
  // appears in the folder.
  for (const char *flags : {static_cast<const char *>(nullptr), "", "0", "none"}) {
    SetFlags(flags);
    Session session;
    EXPECT_FALSE(session.context().recordingOn) << (flags ? flags : "unset");
  }
  EXPECT_TRUE(Files().empty());
}

TEST_F(RecordingTest, LaterSessionsOfAProcessNumberTheirFiles) {
  SetFlags("1");
  {
    // All three sessions are open at once. The first takes the plain names, and each later one
    // gets the next suffix from the process-wide counter, so the third ends up with _2.
    Session first, second, third;
    EXPECT_STREQ(third.context().resultsFileName, "kqapires_2.log");
  }
  EXPECT_EQ(Files(), (Strings{"kqapicmd.log", "kqapicmd_1.log", "kqapicmd_2.log", "kqapires.log",
                              "kqapires_1.log", "kqapires_2.log"}));
  // The second session's command file holds only its own initialization and termination records.
  Strings expected = kInitRecord;
  expected.insert(expected.end(), {"#", "# KQTermination", "#", "term"});
  EXPECT_EQ(Lines("kqapicmd_1.log"), expected);
}

TEST_F(RecordingTest, GivenNamesStillAdvanceTheCounter) {
  SetFlags("1");
  KQControlStruct control{};
  OwnedStatus status;
  // The given command name still uses up counter number 0. The null results name falls back to
  // kqapires.log, and the next default session gets the _1 names.
  ASSERT_EQ(KQInitializationWithLogs(&control, "mine.cmd", nullptr, 0, &status), 0);
  { Session next; }
  KQTermination(&control, &status);
  EXPECT_TRUE(Exists("mine.cmd"));
  EXPECT_EQ(Files(), (Strings{"kqapicmd_1.log", "kqapires.log", "kqapires_1.log"}));
  EXPECT_EQ(Read("mine.cmd"), "");  // start and end not recorded (switch off)
}

TEST_F(RecordingTest, FilesAreTheOwnersAloneAndAppendedTo) {
  // The counter is not reset between these sessions, so the second gets the _1 names while the
  // first session's files are closed.
  SetFlags("1");
  { Session once; }
  { Session again; }
  for (const char *name : {"kqapicmd.log", "kqapires_1.log"}) {
    struct stat info {};
    ASSERT_EQ(stat(name, &info), 0) << name;
    EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
  }
  // After the reset, the third session reuses kqapicmd.log and appends to it. Each session adds 4
  // initialization plus 4 termination lines, which gives 16.
  ResetRecordingFileCounter();
  { Session third; }
  EXPECT_EQ(Lines("kqapicmd.log").size(), 16u);  // two sessions' init and term records
}

TEST_F(RecordingTest, ASingleFileTakesTheRecordsAndEndsEachSectionWithAnEmptyLine) {
  // With this setting the command records and results sections are interleaved in kqapires.log,
  // and no command file is made.
  SetFlags("16");
  { Session session; }
  EXPECT_EQ(Files(), Strings{"kqapires.log"});
  Strings expected = kInitRecord;
  expected.insert(expected.end(), kInitSection.begin(), kInitSection.end());
  expected.push_back("");
  expected.insert(expected.end(),
                  {"#", "# KQTermination", "#", "term", "", "   KQTermination results",
                   "Return Code: OK", "Status List: 0 items", ""});
  EXPECT_EQ(Lines("kqapires.log"), expected);
}

TEST_F(RecordingTest, FlagsWord0x18AddsServerUserAndPortLines) {
  SetFlags("24");
  Session session;
  std::strcpy(session.control.server, "alpha");
  std::strcpy(session.control.user, "Demo");
  // The header reads server, user and port from recordedControl, so this must be set first. The
  // port prints as 0 because the control was zero-initialized.
  session.context().recordedControl = &session.control;  // as every recorded call does
  std::string written;
  {
    // The check reads written only after this block has ended, once out has been destroyed.
    recording::RecordingOutput out(&written);
    recording::WriteCommandHeaderWithText(session.context(), out, "KQGetEntry", "ge", nullptr);
  }
  EXPECT_EQ(SplitLines(written), (Strings{"#", "# KQGetEntry", "# Server: \"alpha\"",
                                          "# Username: \"Demo\"", "# Port: \"0\"", "#", "ge", ""}));
  recording::CloseRecording(session.context());
}

TEST_F(RecordingTest, APlainHeaderWithAMissingTextEndsWithAnEmptyLine) {
  SetFlags("1");
  Session session;
  std::string written;
  {
    recording::RecordingOutput out(&written);
    // A null text still takes a line of its own, which shows up as the empty line after gscs. The
    // number variant writes 7 on the line after gls.
    recording::WriteCommandHeaderWithText(session.context(), out, "KQGetServerCharSet", "gscs",
                                          nullptr);
    recording::WriteCommandHeaderWithNumber(session.context(), out, "KQGetListSchema", "gls", 7);
  }
  EXPECT_EQ(written, "#\n# KQGetServerCharSet\n#\ngscs\n\n#\n# KQGetListSchema\n#\ngls\n7\n");
}

TEST_F(RecordingTest, StopAndStartAgainRunsWithoutTheOldFlags) {
  SetFlags("74");  // 0x4a: pause seconds, call times, buffered
  Session session;
  OwnedStatus status;
  // Stopping also clears recordingFlags. The restart therefore runs with no flags, so the results
  // section carries no Start Time line.
  EXPECT_EQ(KQStopRecording(&session.control, &status), 0);
  EXPECT_FALSE(session.context().recordingOn);
  EXPECT_EQ(session.context().recordingFlags, 0u);
  EXPECT_EQ(KQStartRecording(&session.control, "again.cmd", "again.res", &status), 0);
  EXPECT_TRUE(Exists("again.cmd"));
  recording::WriteCallResults(session.context(), 0, &status);
  EXPECT_EQ(Read("again.res").find("Start Time:"), std::string::npos);
  EXPECT_EQ(Read("again.res"),
            "\n   KQInitialization results\nReturn Code: OK\nStatus List: 0 items\n");
}

TEST_F(RecordingTest, StartAndStopReportWhyTheyFail) {
  KQControlStruct none{};
  OwnedStatus status;
  // Without a status list both calls return 4. With one they return 3 and add a single entry for
  // the invalid session.
  EXPECT_EQ(KQStartRecording(&none, nullptr, nullptr, nullptr), 4);
  // Like every call, the session lookup says why it failed.
  EXPECT_EQ(KQStartRecording(&none, nullptr, nullptr, &status), 3);
  EXPECT_EQ(Entries(status),
            (std::vector<std::pair<unsigned, int>>{{2, KQ_ERROR_INVALID_SESSION}}));
  FreeKQStatusList(&status, 0);
  EXPECT_EQ(KQStopRecording(&none, &status), 3);
  EXPECT_EQ(Entries(status),
            (std::vector<std::pair<unsigned, int>>{{2, KQ_ERROR_INVALID_SESSION}}));
  FreeKQStatusList(&status, 0);
  EXPECT_EQ(KQStopRecording(&none, nullptr), 4);

  Session session;
  // A failed open returns 2 with one entry, whose appended text is the system reason, then " : ",
  // then the path. The session keeps no file names or files from the attempt.
  EXPECT_EQ(KQStartRecording(&session.control, "no/such/folder/x.cmd", nullptr, &status), 2);
  EXPECT_EQ(Entries(status),
            (std::vector<std::pair<unsigned, int>>{{2, KQ_ERROR_FILE_OPEN_FAILED}}));
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_STREQ(status.items[0].appendedText, "No such file or directory : no/such/folder/x.cmd");
  FreeKQStatusList(&status, 0);
  EXPECT_FALSE(session.context().recordingOn);
  EXPECT_EQ(session.context().commandFileName, nullptr);
  EXPECT_EQ(session.context().resultsFileName, nullptr);
  EXPECT_EQ(session.context().commandFile, nullptr);
  // With only a command name given, the results file takes the default name kqapires.log.
  EXPECT_EQ(KQStartRecording(&session.control, "named.cmd", nullptr, &status), 0);
  EXPECT_TRUE(Exists("kqapires.log"));
  // Files already open are kept.
  EXPECT_EQ(KQStartRecording(&session.control, "other.cmd", "other.res", &status), 0);
  EXPECT_FALSE(Exists("other.cmd"));
}

// What stands at a recording file's name already: a file of the process's
// own is taken over with mode 0600 and appended to; a symbolic link, or a
// file of another user (when the tests run as root, which can make one), is
// refused with 342 and the reason, and nothing is written through it. At
// the start of a session the refusal leaves recording off, as any file that
// cannot be opened does.
TEST_F(RecordingTest, WhatStandsAtTheNamesIsTakenOverOnlyWhenItIsTheUsersOwnFile) {
  // Each case puts something at kqapicmd.log before recording starts, either through
  // KQStartRecording or at session start.
  enum class Found { kOwnFile, kLink, kForeignFile };
  struct Case {
    const char *what;
    Found found;
    bool atSessionStart;
  };
  const Case cases[] = {
      {"a file of mode 0644", Found::kOwnFile, false},
      {"a symbolic link", Found::kLink, false},
      {"another user's file", Found::kForeignFile, false},
      {"a symbolic link at session start", Found::kLink, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Only root can give a file to another owner, so the foreign-file case is skipped otherwise.
    if (c.found == Found::kForeignFile && geteuid() != 0) continue;  // cannot make one
    // Removing both default files and resetting the counter makes every round target the plain
    // kqapicmd.log again.
    std::filesystem::remove("kqapicmd.log");
    std::filesystem::remove("kqapires.log");
    ResetRecordingFileCounter();
    {
      // For the link case the text goes into elsewhere.txt, and kqapicmd.log becomes a link to it.
      // The other cases write the text into kqapicmd.log itself.
      std::ofstream target(c.found == Found::kLink ? "elsewhere.txt" : "kqapicmd.log",
                           std::ios::trunc);
      target << "kept\n";
    }
    if (c.found == Found::kLink) std::filesystem::create_symlink("elsewhere.txt", "kqapicmd.log");
    const char *watched = c.found == Found::kLink ? "elsewhere.txt" : "kqapicmd.log";
    // Mode 0644 makes a takeover visible, because a file that is taken over is changed to 0600.
    chmod(watched, 0644);
    if (c.found == Found::kForeignFile) {
      ASSERT_EQ(chown(watched, 65534, 65534), 0);
    }

    // At session start, recording comes from the setting. Otherwise the variable is unset and
    // KQStartRecording opens the files.
    SetFlags(c.atSessionStart ? "1" : nullptr);
    Session session;
    EXPECT_EQ(session.result, 0);
    OwnedStatus status;
    if (!c.atSessionStart) {
      const bool taken = c.found == Found::kOwnFile;
      EXPECT_EQ(KQStartRecording(&session.control, nullptr, nullptr, &status), taken ? 0 : 2);
      if (!taken) {
        ASSERT_EQ(status.numItems, 1u);
        EXPECT_EQ(status.items[0].messageNum, KQ_ERROR_FILE_OPEN_FAILED);
        const std::string reason = c.found == Found::kLink ? "Too many levels of symbolic links"
                                                           : "Operation not permitted";
        // The expected reason differs by case: a link yields "Too many levels of symbolic links",
        // a foreign file "Operation not permitted".
        EXPECT_EQ(std::string(status.items[0].appendedText), reason + " : kqapicmd.log");
      }
    }
    const bool recording = c.found == Found::kOwnFile;
    EXPECT_EQ(session.context().recordingOn, recording);
    struct stat info {};
    ASSERT_EQ(stat(watched, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, recording ? 0600u : 0644u);
    // Writing a results section creates kqapires.log only when recording is on, which the last
    // check relies on.
    if (recording) recording::WriteCallResults(session.context(), 0, &status);
    EXPECT_EQ(Lines(watched), Strings{"kept"});  // the results go to the other file
    EXPECT_EQ(Exists("kqapires.log"), recording);
  }
}

TEST(PauseLength, RoundsHalvesUpInTheChosenUnit) {
  struct Case {
    uint32_t flags;
    long seconds, microseconds;  // since the previous call ended
    int32_t pause;
  };
  // Traces: 1.4999 s rounds to 1, 0.4 s to 0 and 0.5 s to 1. In milliseconds, 1499.6 ms rounds to
  // 1500. With both unit flags set, 2 s gives 2, so seconds win. With call times alone the pause
  // is 0.
  const Case cases[] = {
      {recording::APILOG_PAUSE_SECONDS, 1, 499900, 1},
      {recording::APILOG_PAUSE_SECONDS, 0, 400000, 0},
      {recording::APILOG_PAUSE_SECONDS, 0, 500000, 1},
      {recording::APILOG_PAUSE_MILLISECONDS, 1, 499600, 1500},
      {recording::APILOG_PAUSE_SECONDS | recording::APILOG_PAUSE_MILLISECONDS, 2, 0, 2},
      {recording::APILOG_CALL_TIMES, 5, 0, 0},
  };
  for (const Case &c : cases) {
    // end's microseconds are 900000, so adding the case's microseconds can pass a full second. The
    // lines below carry that into tv_sec.
    timeval end{1000, 900000};
    timeval start{end.tv_sec + c.seconds, end.tv_usec + c.microseconds};
    if (start.tv_usec >= 1000000) {
      start.tv_usec -= 1000000;
      ++start.tv_sec;
    }
    EXPECT_EQ(recording::PauseLength(end, start, c.flags), c.pause)
        << c.flags << " " << c.seconds << "." << c.microseconds;
  }
}

TEST(LocalTimeText, RoundsToTheNearestSecond) {
  // Fixing TZ to UTC and calling tzset makes the local time text independent of the machine's
  // zone.
  ScopedEnv zone("TZ", "UTC");
  tzset();
  // Exactly half a second (100.5 s) stays at 00:01:40, while anything above it (100.500001 s)
  // moves to 00:01:41.
  EXPECT_EQ(recording::LocalTimeText({100, 500000}), "Thu Jan 01 1970 00:01:40");
  EXPECT_EQ(recording::LocalTimeText({100, 500001}), "Thu Jan 01 1970 00:01:41");
}

TEST(CommandLines, TextsStayOneLine) {
  std::string written;
  {
    recording::RecordingOutput out(&written);
    // Traces: 2000 characters are cut to 1023. Each of CR and LF becomes a space, so "a\r\nb"
    // gives "a  b". A missing optional text writes F. A present optional value writes T, then the
    // value. A null free text writes an empty line.
    recording::WriteFreeTextLine(out, std::string(2000, 'x').c_str());
    recording::WriteFreeTextLine(out, "a\r\nb");
    recording::WriteTextLine(out, "#\n# KQDeleteEntry\n#\nde");
    recording::WriteOptionalText(out, nullptr);
    recording::WriteOptionalFreeText(out, "one\ntwo");
    uint32_t seven = 7;
    recording::WriteOptionalUnsigned(out, &seven);
    recording::WriteFreeTextLine(out, nullptr);
  }
  EXPECT_EQ(SplitLines(written), (Strings{std::string(1023, 'x'), "a  b", "# # KQDeleteEntry # de",
                                          "F", "T", "one two", "T", "7", ""}));
}

}  // namespace
}  // namespace kq::test
