// A session of administration calls recorded against the loopback server:
// users and groups, server settings and statistics, SQL and processes,
// support files, a list menu expanded, alerts, compared line by line with
// golden files written by hand (a support-file list writes neither a record
// nor a section). The
// session passes a group list's password, a password server setting and the
// password parts of an SQL text and of a command: none of them reaches
// either file in any form.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "kq/admin.h"
#include "kq/heap.h"
#include "kq/menus.h"
#include "kq/release.h"
#include "kq/server_files.h"
#include "platform/xdr_runtime.h"
#include "recorded_session_fixture.h"
#include "server/admin_server.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq::test {
namespace {

// Call numbers that the loopback admin server is taught to answer. Each constant is used by
// exactly one Answer registration, in SetUp or in the helpers below.
constexpr uint32_t kListGroup = 33;
constexpr uint32_t kStatistics = 57;
constexpr uint32_t kListSQL = 59;
constexpr uint32_t kExecuteProcess = 61;
constexpr uint32_t kSQLForActiveLink = 116;
constexpr uint32_t kGetFile = 68, kSetFile = 69;

// These are five distinct markers, one for each input that carries a password. The final checks
// search both log files for each marker, as given and scrambled under each of the two scramble
// keys. The fifth marker reaches the session only through the active-link answer's returned
// command.
constexpr const char *kSecrets[] = {"Gr-Secret-1", "Ss-Secret-2", "Sq-Secret-3", "Pr-Secret-4",
                                    "Rc-Secret-5"};

// The value starts value-initialized, so every member other than the type and intVal stays zero.
// It is used for the statistic, a server setting and a table cell.
KQValueStruct Integer(int32_t number) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  value.u.intVal = number;
  return value;
}

class RecordedAdminTest : public RecordedSessionTest {
 protected:
  // admin_ is built over *server_, so the base SetUp must run first. The answers registered here
  // point replies at fixture members through this, so those members must last as long as the
  // fixture does.
  void SetUp() override {
    RecordedSessionTest::SetUp();
    admin_ = std::make_unique<AdminServer>(*server_);
    std::strcpy(groupName_, "Staff");
    group_.groupId = 3;
    // The group's name list points at the fixture's groupName_ array, so the reply needs no
    // allocation of its own.
    group_.groupName = KQNameList{1, &groupName_};
    admin_->Answer<GetListGroupArgs, GetListGroupResult>(
        kListGroup, [this](const GetListGroupArgs &, GetListGroupResult &reply) {
          reply.groups = KQGroupInfoList{1, &group_};
        });
    // Item 3 with value 99 is the item the test later requests, with asked = {3}.
    statistic_ = KQServerInfoStruct{3, Integer(99)};
    admin_->Answer<InfoRequestArgs, ServerInfoResult>(
        kStatistics, [this](const InfoRequestArgs &, ServerInfoResult &reply) {
          reply.info = KQServerInfoList{1, &statistic_};
        });
    // A two-cell row ("Orders", 7) is shared by the plain SQL list and the active-link SQL answer.
    cells_[0] = Text("Orders");
    cells_[1] = Integer(7);
    row_ = KQValueList{2, cells_};
    admin_->Answer<GetListSQLArgs, GetListSQLResult>(
        kListSQL, [this](const GetListSQLArgs &, GetListSQLResult &reply) {
          reply.rows = KQValueListList{1, &row_};
          // The match count of 1 agrees with the single row in rows.
          reply.matches = 1;
        });
    admin_->Answer<ExecuteProcessArgs, ExecuteProcessResult>(
        kExecuteProcess, [](const ExecuteProcessArgs &, ExecuteProcessResult &reply) {
          reply.returnStatus = 0;
          reply.output = const_cast<char *>("done");
          // The length counts the terminating NUL: "done" is 4 characters, so 5 bytes.
          reply.outputLength = 5;
        });
  }
  void TearDown() override {
    RecordedSessionTest::TearDown();
    admin_.reset();
  }

  // A support file is kept as uploaded and served back in one chunk.
  void AnswerSupportFiles() {
    admin_->Answer<SupportFileArgs, StatusResult>(
        kSetFile, [this](const SupportFileArgs &args, StatusResult &) {
          // Each uploaded chunk is appended, so an upload sent in several chunks accumulates in
          // file_. Null data is treated as an empty string.
          file_.append(args.data != nullptr ? args.data : "", args.dataLength);
        });
    admin_->Answer<GetSupportFileArgs, GetSupportFileResult>(
        kGetFile, [this](const GetSupportFileArgs &args, GetSupportFileResult &reply) {
          reply.timestamp = 1234;
          // Marking the reply as the last chunk serves the whole file in one reply.
          reply.control.lastChunk = 1;
          // The file's bytes are sent only when the request asks for them. Otherwise the reply
          // carries just the timestamp 1234, which reaches the caller's changed.
          if (args.wantFile != 0) {
            reply.data = file_.data();
            reply.dataLength = static_cast<uint32_t>(file_.size());
          }
        });
  }

  // The active link's SQL comes back with the command it ran, which holds a
  // password part.
  void AnswerActiveLinkSQL() {
    // The command is kept in a member so that its buffer outlives the answer that points at it.
    // The password part sits between the "+" and the SQL text.
    returnedCommand_ = "+" + Protected(kSecrets[4]) + "select 2";
    admin_->Answer<GetListSQLForActiveLinkArgs, GetListSQLForActiveLinkResult>(
        kSQLForActiveLink,
        [this](const GetListSQLForActiveLinkArgs &, GetListSQLForActiveLinkResult &reply) {
          reply.rows = KQValueListList{1, &row_};
          reply.matches = 1;
          reply.returnedCommand = returnedCommand_.data();
          // The length includes the trailing NUL, so a command of n characters is sent as n + 1
          // bytes.
          reply.returnedCommandLength = static_cast<uint32_t>(returnedCommand_.size() + 1);
        });
  }

  std::unique_ptr<AdminServer> admin_;
  KQNameType groupName_{};
  KQGroupInfoStruct group_{};
  KQServerInfoStruct statistic_{};
  KQValueStruct cells_[2]{};
  KQValueList row_{};
  // returnedCommand_ and file_ must stay alive, because reply pointers refer straight into their
  // buffers.
  std::string returnedCommand_;
  std::string file_;
};

TEST_F(RecordedAdminTest, MatchesTheGoldenFilesAndHoldsNoSecret) {
  // If opening the recorded session fails, the test stops here.
  ASSERT_NO_FATAL_FAILURE(Open("pw"));
  OwnedStatus status;

  KQGroupInfoList groups{};
  // The first secret goes in as the group list's password argument.
  EXPECT_EQ(KQGetListGroup(&control_, "Demo", kSecrets[0], &groups, &status), 0);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQGroupInfoList), &groups);
  KQBoolean admin = 0, subAdmin = 0;
  EXPECT_EQ(KQVerifyUser(&control_, &admin, &subAdmin, nullptr, &status), 0);

  // A password setting (151) beside a plain one (30 is not a password).
  char *secret = static_cast<char *>(KQMalloc(std::strlen(kSecrets[1]) + 1));
  // The secret is copied into a KQMalloc buffer, so the setting can be released with the matching
  // KQFree after the call.
  std::strcpy(secret, kSecrets[1]);
  KQServerInfoStruct settings[] = {{151, Text(secret)}, {30, Integer(5)}};
  KQServerInfoList settingList{2, settings};
  EXPECT_EQ(KQSetServerInfo(&control_, &settingList, &status), 0);
  // The setting list only borrows this buffer, so it is freed once the call has returned.
  KQFree(settings[0].value.u.charVal);

  uint32_t asked[] = {3};
  KQServerInfoRequestList items{1, asked};
  KQServerInfoList statistics{};
  EXPECT_EQ(KQGetServerStatistics(&control_, &items, &statistics, &status), 0);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &statistics);

  // A leading "+" followed by the protected form of the third secret, then the plain SQL text.
  const std::string sql = "+" + Protected(kSecrets[2]) + "select name, id from forms";
  KQValueListList rows{};
  unsigned matches = 0;
  EXPECT_EQ(KQGetListSQL(&control_, sql.c_str(), 10, &rows, &matches, &status), 0);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQValueListList), &rows);
  // This command's password part is scrambled with the entry key rather than protected. The loop
  // at the end looks for every secret scrambled under that key.
  const std::string command =
      "+" + Scrambled(kSecrets[3], crypto::EntryScrambleKey()) + "run nightly";
  int returned = -1;
  char *output = nullptr;
  // returned starts at -1, so a value written by the call can be told apart. The output is
  // released with KQFree.
  EXPECT_EQ(KQExecuteProcess(&control_, command.c_str(), &returned, &output, &status), 0);
  KQFree(output);

  AnswerActiveLinkSQL();
  char *ranCommand = nullptr;
  // The rows list is filled again here and released again afterwards. ranCommand receives the text
  // holding the fifth secret's protected form.
  EXPECT_EQ(KQGetListSQLForActiveLink(&control_, "Link", 1, 0, 0, nullptr, nullptr, 10, &rows,
                                      &matches, &ranCommand, &status),
            0);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQValueListList), &rows);
  KQFree(ranCommand);

  // A support file up and down, listed and deleted.
  AnswerSupportFiles();
  std::FILE *upload = std::tmpfile();
  std::FILE *download = std::tmpfile();
  // Both temporary files must exist before any support-file call uses them.
  ASSERT_TRUE(upload != nullptr && download != nullptr);
  std::fputs("report layout", upload);
  EXPECT_EQ(KQSetSupportFile(&control_, 1, "Orders", 0, 3, upload, &status), 0);
  KQTimestamp changed = 0;
  // The download is served from file_, which the upload answer has just filled.
  EXPECT_EQ(KQGetSupportFile(&control_, 1, "Orders", 0, 3, download, &changed, &status), 0);
  // Files from std::tmpfile are removed automatically when closed.
  std::fclose(upload);
  std::fclose(download);
  KQInternalIdList fileIds{};
  EXPECT_EQ(KQGetListSupportFile(&control_, 1, "Orders", 0, 0, &fileIds, &status), 0);
  FreeKQInternalIdList(&fileIds, 0);
  EXPECT_EQ(KQDeleteSupportFile(&control_, 1, "Orders", 0, 3, &status), 0);

  // A list menu of two values expands on the client.
  char open[] = "Open", closed[] = "Closed";
  KQCharMenuItemStruct menuItems[2] = {};
  std::strcpy(menuItems[0].label, "Open");
  menuItems[0].item.itemType = 1;
  // Both item values point at the local arrays open and closed, which last until the end of the
  // test.
  menuItems[0].item.u.value = open;
  std::strcpy(menuItems[1].label, "Closed");
  menuItems[1].item.itemType = 1;
  menuItems[1].item.u.value = closed;
  KQCharMenuStruct menu{};
  menu.menuType = 1;
  menu.u.menuList = KQCharMenuList{2, menuItems};
  KQCharMenuStruct expanded{};
  unsigned menuMatches = 0;
  // The expanded menu is released with FreeKQCharMenuStruct.
  EXPECT_EQ(KQExpandCharMenu(&control_, &menu, 10, &expanded, &menuMatches, &status), 0);
  FreeKQCharMenuStruct(&expanded, 0);

  unsigned count = 0;
  EXPECT_EQ(KQGetAlertCount(&control_, nullptr, &count, &status), 0);
  int cutoff = 0;
  EXPECT_EQ(KQGetTwoDigitYearCutoff(&control_, &cutoff, &status), 0);
  // The session is closed before either log file is read.
  Close();

  EXPECT_EQ(LinesOf(folder_ / "cmd.log"), LinesOf(GoldenFolder() / "admin.cmd"));
  EXPECT_EQ(LinesOf(folder_ / "res.log"), LinesOf(GoldenFolder() / "admin.res"));
  // Joining both files lets a single find cover them together.
  const std::string written = TextOf(folder_ / "cmd.log") + TextOf(folder_ / "res.log");
  for (const char *secret : kSecrets) {
    EXPECT_EQ(written.find(secret), std::string::npos) << secret;
    // Streaming secret into the failure message names the marker that was found.
    for (uint32_t key : {crypto::EntryScrambleKey(), crypto::ServerSettingScrambleKey()})
      EXPECT_EQ(written.find(Scrambled(secret, key)), std::string::npos) << secret;
  }
  // substr(1, 120) takes everything after the leading "+", at most 120 characters. So the SQL
  // written next to its password part must appear in neither file.
  EXPECT_EQ(written.find(sql.substr(1, 120)), std::string::npos);
  // The active-link answer's protected form of the fifth secret is checked on its own, because it
  // comes back only in a reply.
  EXPECT_EQ(written.find(Protected(kSecrets[4])), std::string::npos);
}

}  // namespace
}  // namespace kq::test
