// Server settings, statistics, SQL and processes at the loopback server:
// password settings protected before they leave (and before the recording
// sees them), the extra-long time-out of the settings that ask for it, the
// lists handed over, and the checks that keep a call from the server.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "api/admin/admin_fixture.h"
#include "crypto/crypto_settings.h"
#include "crypto/password_encryption.h"
#include "crypto/password_scrambler.h"
#include "kq/release.h"
#include "server/older_layouts.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

// These are procedure numbers as the loopback server records them. Last and Received look calls up
// by them, and a fault names its procedure as the number ORed with kEncryptedCall.
constexpr uint32_t kSetServerInfo = 44;
constexpr uint32_t kSetFullText = 53;
constexpr uint32_t kGetFullText = 54;
constexpr uint32_t kStatistics = 57;
constexpr uint32_t kListSQL = 59;
constexpr uint32_t kExecuteProcess = 61;

// A setting whose text lives on the library's heap, as KQSetServerInfo
// replaces it there.
KQServerInfoStruct TextSetting(uint32_t tag, const std::string &text) {
  // The text is copied with its terminator into memory from KQMalloc, because the call may replace
  // it in place and Settings releases it with KQFree.
  KQServerInfoStruct item{};
  item.operation = tag;
  item.value.dataType = KQ_DATA_TYPE_CHAR;
  item.value.u.charVal = static_cast<char *>(KQMalloc(text.size() + 1));
  std::memcpy(item.value.u.charVal, text.c_str(), text.size() + 1);
  return item;
}

KQServerInfoStruct NumberSetting(uint32_t tag, int32_t number) {
  KQServerInfoStruct item{};
  item.operation = tag;
  item.value.dataType = KQ_DATA_TYPE_INTEGER;
  item.value.u.intVal = number;
  return item;
}

// Owns the settings and the KQServerInfoList that points into their vector. The vector must not be
// resized after construction, or list would point at released storage.
struct Settings {
  std::vector<KQServerInfoStruct> items;
  KQServerInfoList list{};
  explicit Settings(std::vector<KQServerInfoStruct> given) : items(std::move(given)) {
    list = KQServerInfoList{static_cast<uint32_t>(items.size()), items.data()};
  }
  // Only items still typed as text are released. A setting the call turned into a null value, as
  // in the refused-password test, is skipped.
  ~Settings() {
    for (KQServerInfoStruct &item : items)
      if (item.value.dataType == KQ_DATA_TYPE_CHAR) KQFree(item.value.u.charVal);
  }
};

class ServerAdminTest : public AdminTest {
 protected:
  // Returns the whole command recording written under the test folder, so a test can search it for
  // clear passwords.
  std::string Recorded() {
    std::ifstream file(folder_ / "cmd.log");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
  // Starts recording commands and results into the test folder. Its ASSERT only leaves this
  // function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void Record() {
    OwnedStatus status;
    ASSERT_EQ(KQStartRecording(&control_, (folder_ / "cmd.log").c_str(),
                               (folder_ / "res.log").c_str(), &status),
              0);
  }
};

// Setting 20 is a plain number, 164 holds one password, and 165 holds name:password pairs joined
// by ';'. After the call the caller's own texts hold the protected form: "wf pw" becomes 120
// characters. "  alpha:one;beta:two" becomes "alpha:" at 0, 120 characters at 6, ";beta:" at 126
// and 120 more at 132, 252 in all, with the leading spaces gone.
TEST_F(ServerAdminTest, APasswordSettingLeavesProtectedAndStaysSoInTheCallersList) {
  ASSERT_NO_FATAL_FAILURE(Record());
  Settings settings(
      {NumberSetting(20, 1), TextSetting(164, "wf pw"), TextSetting(165, "  alpha:one;beta:two")});
  OwnedStatus status;
  ASSERT_EQ(KQSetServerInfo(&control_, &settings.list, &status), 0) << Describe(status);
  const char *single = settings.items[1].value.u.charVal;
  ASSERT_EQ(std::strlen(single), 120u);
  EXPECT_EQ(Reveal(single), "wf pw");
  const std::string listed = settings.items[2].value.u.charVal;
  ASSERT_EQ(listed.size(), std::strlen("alpha:;beta:") + 240);
  EXPECT_EQ(listed.substr(0, 6), "alpha:");
  EXPECT_EQ(Reveal(listed.substr(6, 120).c_str()), "one");
  EXPECT_EQ(listed.substr(126, 6), ";beta:");
  EXPECT_EQ(Reveal(listed.substr(132).c_str()), "two");

  // The sent item is the same text the caller's list now holds. The recording, started before the
  // call, contains neither clear password.
  auto sent = Last<SetServerInfoArgs>(kSetServerInfo, xdr_SetServerInfoArgs);
  ASSERT_TRUE(sent && sent->ok);
  ASSERT_EQ(sent->record.settings.numItems, 3u);
  EXPECT_STREQ(sent->record.settings.items[1].value.u.charVal, single);
  const std::string recorded = Recorded();
  EXPECT_EQ(recorded.find("wf pw"), std::string::npos);
  EXPECT_EQ(recorded.find("one;"), std::string::npos);
}

TEST_F(ServerAdminTest, APasswordThatCannotBeProtectedStopsTheCallAndBecomesNull) {
  // A 120-character text cannot be protected here. The call returns 2 with one status entry, the
  // item becomes a null value with no pointer, and the server receives nothing.
  Settings settings({TextSetting(164, std::string(120, 'a'))});
  OwnedStatus status;
  EXPECT_EQ(KQSetServerInfo(&control_, &settings.list, &status), 2);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 9014}}));
  EXPECT_EQ(settings.items[0].value.dataType, KQ_DATA_TYPE_NULL);
  EXPECT_EQ(settings.items[0].value.u.charVal, nullptr);
  EXPECT_TRUE(admin_->Received(kSetServerInfo).empty());
}

// Each settings call is delayed 1.5 seconds. Setting 20 alone waits the 30-second normal time-out
// and succeeds. Adding setting 357 makes the call wait the 1-second extra-long time-out instead,
// so it ends with KQ_ERROR_CHANGE_TIMEOUT among its entries.
TEST_F(ServerAdminTest, SettingsThatKeepTheServerBusyWaitTheExtraLongTimeOut) {
  // A server that takes a second and a half: within the normal time-out,
  // beyond the extra-long one the test gives the session.
  session_->normalTimeout = 30;
  session_->extraLongTimeout = 1;
  Fault slow{FaultKind::Delay, kSetServerInfo | kEncryptedCall};
  slow.delay_ms = 1500;
  slow.times = 4;
  loopback_.ScriptFault(slow);
  Settings quick({NumberSetting(20, 1)});
  OwnedStatus status;
  EXPECT_EQ(KQSetServerInfo(&control_, &quick.list, &status), 0) << Describe(status);
  Settings busy({NumberSetting(20, 1), TextSetting(357, "now")});
  OwnedStatus timedOut;
  EXPECT_EQ(KQSetServerInfo(&control_, &busy.list, &timedOut), 2);
  bool changeTimeout = false;
  for (unsigned i = 0; i < timedOut.numItems; ++i)
    changeTimeout |= timedOut.items[i].messageNum == KQ_ERROR_CHANGE_TIMEOUT;
  EXPECT_TRUE(changeTimeout) << Describe(timedOut);
  // Drops the scripted delays not yet used, so none reaches a call made after this point.
  loopback_.ClearFaults();
}

// A server below version 10 reads the 30-character scrambled form. When the
// settings are the session's first call to it, its version is learnt while
// the call connects, and the form is chosen from that version.
class VersionNineAdminTest : public ServerAdminTest {
 protected:
  // Runs every test of this fixture against a loopback server whose highest version is 9.
  VersionNineAdminTest() { highestVersion_ = 9; }
};

TEST_F(VersionNineAdminTest, APasswordSettingAsTheFirstCallTakesTheScrambledForm) {
  std::string stored;
  // The handler reads the request in the older layout and keeps the text only when the call
  // arrives at version 9 with one item. If the call reached the server under any other version,
  // stored stays empty and the size check fails.
  ServeInOlderLayouts(loopback_, kSetServerInfo, [&](uint32_t version, const void *args, void *) {
    const auto &request = *static_cast<const SetServerInfoArgsV7 *>(args);
    if (version == 9 && request.settings.numItems == 1 &&
        request.settings.items[0].value.u.charVal != nullptr)
      stored = request.settings.items[0].value.u.charVal;
  });
  Settings settings({TextSetting(164, "wf pw")});
  OwnedStatus status;
  ASSERT_EQ(KQSetServerInfo(&control_, &settings.list, &status), 0) << Describe(status);
  ASSERT_EQ(stored.size(), 30u);
  EXPECT_EQ(stored, settings.items[0].value.u.charVal);
  // The 30 characters are copied into a zeroed 31-character buffer so the text is terminated once
  // unscrambled with the server-setting key.
  char clear[31] = {};
  std::memcpy(clear, stored.data(), 30);
  crypto::UnscramblePassword(crypto::ServerSettingScrambleKey(), clear);
  EXPECT_STREQ(clear, "wf pw");
}

// The server answers one row holding the integer 11 and a match count of 42. Passing a matches
// pointer sends wantMatches 1, and the returned row list is the caller's to free.
TEST_F(ServerAdminTest, SqlRowsAndMatchesAreHandedOverAndAMissingTextIsNotRecorded) {
  KQValueStruct value{};
  value.dataType = KQ_DATA_TYPE_INTEGER;
  value.u.intVal = 11;
  KQValueList row{1, &value};
  admin_->Answer<GetListSQLArgs, GetListSQLResult>(
      kListSQL, [&row](const GetListSQLArgs &, GetListSQLResult &reply) {
        reply.rows = KQValueListList{1, &row};
        reply.matches = 42;
      });
  ASSERT_NO_FATAL_FAILURE(Record());
  KQValueListList rows{};
  unsigned matches = 0;
  OwnedStatus status;
  ASSERT_EQ(KQGetListSQL(&control_, "SELECT a FROM b", 5, &rows, &matches, &status), 0)
      << Describe(status);
  ASSERT_EQ(rows.numItems, 1u);
  EXPECT_EQ(rows.items[0].items[0].u.intVal, 11);
  EXPECT_EQ(matches, 42u);
  FreeKQValueListList(&rows, 0);
  auto sent = Last<GetListSQLArgs>(kListSQL, xdr_GetListSQLArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_STREQ(sent->record.command, "SELECT a FROM b");
  EXPECT_EQ(sent->record.number, 5u);
  EXPECT_EQ(sent->record.wantMatches, 1u);

  const std::string before = Recorded();
  struct Case {
    const char *sql;
    KQValueListList *rows;
    int number;
  };
  // An empty or null SQL text is refused with 261 and a null row list with 105. These checks
  // happen before anything is recorded or sent, as the unchanged recording and the single received
  // call show.
  const Case refused[] = {{"", &rows, 261}, {nullptr, &rows, 261}, {"SELECT 1", nullptr, 105}};
  for (const Case &c : refused) {
    OwnedStatus failed;
    EXPECT_EQ(KQGetListSQL(&control_, c.sql, 0, c.rows, nullptr, &failed), 2);
    EXPECT_EQ(Entries(failed), (std::vector<std::pair<unsigned, int>>{{2, c.number}}));
  }
  EXPECT_EQ(Recorded(), before);
  EXPECT_EQ(admin_->Received(kListSQL).size(), 1u);
}

TEST_F(ServerAdminTest, AProcessWaitsOnlyWhenAnOutputIsAskedFor) {
  admin_->Answer<ExecuteProcessArgs, ExecuteProcessResult>(
      kExecuteProcess, [](const ExecuteProcessArgs &, ExecuteProcessResult &reply) {
        // The output length of 5 counts "done" and its terminator.
        reply.returnStatus = -4;
        reply.output = const_cast<char *>("done");
        reply.outputLength = 5;
      });
  OwnedStatus status;
  // With neither result pointer given, the request asks for no result.
  ASSERT_EQ(KQExecuteProcess(&control_, "run it", nullptr, nullptr, &status), 0);
  auto sent = Last<ExecuteProcessArgs>(kExecuteProcess, xdr_ExecuteProcessArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(sent->record.wantResult, 0u);

  int returned = 0;
  char *output = nullptr;
  OwnedStatus waited;
  // With both pointers, the request sets wantResult 1 and the output comes back as a buffer the
  // caller frees with KQFree.
  ASSERT_EQ(KQExecuteProcess(&control_, "run it", &returned, &output, &waited), 0);
  EXPECT_EQ(returned, -4);
  ASSERT_NE(output, nullptr);
  EXPECT_STREQ(output, "done");
  KQFree(output);
  sent = Last<ExecuteProcessArgs>(kExecuteProcess, xdr_ExecuteProcessArgs);
  EXPECT_EQ(sent->record.wantResult, 1u);

  OwnedStatus missing;
  // A null command is refused with a single entry, 117.
  EXPECT_EQ(KQExecuteProcess(&control_, nullptr, &returned, nullptr, &missing), 2);
  EXPECT_EQ(Entries(missing), (std::vector<std::pair<unsigned, int>>{{2, 117}}));
}

TEST_F(ServerAdminTest, StatisticsAndFullTextSettingsTravelAndComeBack) {
  // The server answers statistic 3 with the value 99, and the caller frees the result list with
  // FreeKQServerInfoList.
  KQServerInfoStruct statistic = NumberSetting(3, 99);
  admin_->Answer<InfoRequestArgs, ServerInfoResult>(
      kStatistics, [&statistic](const InfoRequestArgs &, ServerInfoResult &reply) {
        reply.info = KQServerInfoList{1, &statistic};
      });
  uint32_t asked[] = {3};
  KQServerInfoRequestList items{1, asked};
  KQServerInfoList result{};
  OwnedStatus status;
  ASSERT_EQ(KQGetServerStatistics(&control_, &items, &result, &status), 0) << Describe(status);
  ASSERT_EQ(result.numItems, 1u);
  EXPECT_EQ(result.items[0].value.u.intVal, 99);
  FreeKQServerInfoList(&result, 0);
  // Statistic 77 is refused with a single entry, 256.
  uint32_t outside[] = {77};
  KQServerInfoRequestList refused{1, outside};
  OwnedStatus refusedStatus;
  EXPECT_EQ(KQGetServerStatistics(&control_, &refused, &result, &refusedStatus), 2);
  EXPECT_EQ(Entries(refusedStatus), (std::vector<std::pair<unsigned, int>>{{2, 256}}));

  // Both requested full-text items travel in the order given; the second arrives as 9.
  uint32_t fullText[] = {1, 9};
  KQFullTextInfoRequestList requested{2, fullText};
  KQFullTextInfoList info{};
  OwnedStatus read;
  ASSERT_EQ(KQGetFullTextInfo(&control_, &requested, &info, &read), 0) << Describe(read);
  FreeKQFullTextInfoList(&info, 0);
  auto sent = Last<InfoRequestArgs>(kGetFullText, xdr_InfoRequestArgs);
  ASSERT_TRUE(sent && sent->ok);
  ASSERT_EQ(sent->record.items.numItems, 2u);
  EXPECT_EQ(sent->record.items.items[1], 9u);

  // An empty list to set is refused with 651 and no call reaches the server.
  KQFullTextInfoList empty{0, nullptr};
  OwnedStatus none;
  EXPECT_EQ(KQSetFullTextInfo(&control_, &empty, &none), 2);
  EXPECT_EQ(Entries(none), (std::vector<std::pair<unsigned, int>>{{2, 651}}));
  EXPECT_TRUE(admin_->Received(kSetFullText).empty());
}

}  // namespace
}  // namespace kq::test
