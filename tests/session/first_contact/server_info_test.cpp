// Server information: the version text and debug-queue parsers as tables,
// and the load on first contact against servers that do not know every item.
#include <gtest/gtest.h>

#include <cstring>

#include "first_contact_fixture.h"
#include "session/connections/server_records.h"

namespace kq::test {
namespace {

TEST(ServerVersionTest, VersionTexts) {
  struct Case {
    const char *text;
    int32_t major, minor, maintenance, patch;
    uint8_t version7OrLater;
  };
  const Case cases[] = {
      {"9.1.02 Patch 003", 9, 1, 2, 3, 1},
      {"7.6.04", 7, 6, 4, 0, 1},
      {"7", 0, 0, 0, 0, 0},
      {"100.1", 0, 0, 0, 0, 0},
      {"9.1.02 patch -1", 0, 0, 0, 0, 0},
      {"6.3.00", 6, 3, 0, 0, 0},
      {"20.1.00 patch   12", 20, 1, 0, 12, 1},
      {"8.100", 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0},
      {"Version 9.1", 0, 0, 0, 0, 0},
      // A part without digits counts as 0.
      {"7.", 7, 0, 0, 0, 1},
      {"9.1.02 Patch", 9, 1, 2, 0, 1},
      {"9.1 Patch 003.", 9, 1, 0, 3, 1},
      {"8.x.5", 8, 0, 5, 0, 1},
  };
  for (const Case &c : cases) {
    ServerInfoRecord record;
    record.serverVersion[0] = 99;  // every parse starts from zero
    ParseServerVersion(c.text, &record);
    EXPECT_EQ(record.serverVersion[0], c.major) << c.text;
    EXPECT_EQ(record.serverVersion[1], c.minor) << c.text;
    EXPECT_EQ(record.serverVersion[2], c.maintenance) << c.text;
    EXPECT_EQ(record.serverVersion[3], c.patch) << c.text;
    EXPECT_EQ(record.version7OrLater, c.version7OrLater) << c.text;
  }
}

TEST(DebugQueueTest, ListsReplaceEachOtherAndZeroEndsTheLookup) {
  struct Case {
    const char *text;
    std::vector<uint32_t> entries;  // before the first 0
  };
  const Case cases[] = {
      {"390680;390694;", {390680, 390694}},
      {"390680;390694", {390680, 390694}},
      {"390600", {390600}},
      {"390681;;390682", {390681}},
      {"", {}},
  };
  for (const Case &c : cases) {
    ParseDebugQueues(c.text);
    uint32_t programs[kDebugQueueLimit];
    CopyDebugQueues(programs);
    std::vector<uint32_t> entries;
    for (uint32_t program : programs) {
      if (program == 0) break;
      entries.push_back(program);
    }
    EXPECT_EQ(entries, c.entries) << c.text;
  }
  // At most 24 programs are kept.
  std::string many;
  for (int i = 0; i < 30; ++i) many += std::to_string(390619 + i) + ";";
  ParseDebugQueues(many.c_str());
  uint32_t programs[kDebugQueueLimit];
  CopyDebugQueues(programs);
  EXPECT_EQ(programs[kDebugQueueLimit - 1], 390619u + kDebugQueueLimit - 1);

  ParseDebugQueues("390680;;390694");
  ServerRecord server;
  for (const auto &[program, expected] : std::vector<std::pair<int32_t, bool>>{
           {390680, true}, {390694, false}, {0, false}, {390600, false}}) {
    server.fixedProgram.store(program);
    EXPECT_EQ(IsDebugQueueProgram(&server), expected) << program;
  }
  EXPECT_FALSE(IsDebugQueueProgram(nullptr));
  ParseDebugQueues("");
}

using ServerInfoLoadTest = FirstContactTest;

// A server that does not know the maximum attachment size is asked again
// without it and gives every other item.
TEST_F(ServerInfoLoadTest, UnknownItemIsLeftOutOnTheNextRequest) {
  ServerPlay play;
  play.unknownItems = {333};
  play.versionText = "9.1.02 Patch 003";
  play.requestSizeLimit = 5000000;
  play.language = "ja_JP.SJIS";
  Start(play);
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  const ServerInfoRecord *info = FindServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->maxAttachmentSize, 0);
  EXPECT_EQ(info->requestSizeLimit, 5000000);
  EXPECT_STREQ(info->language, "ja_JP.SJIS");
  EXPECT_EQ(info->serverVersion[0], 9);
  EXPECT_EQ(info->serverVersion[3], 3);
  EXPECT_EQ(info->version7OrLater, 1);
}

// A server that knows none of them fails the first contact: nothing is
// kept, and the next call starts again from the beginning.
TEST_F(ServerInfoLoadTest, ServerThatKnowsNoItemFailsTheFirstContact) {
  ServerPlay play;
  play.policy = 2;
  play.unknownItems = {55};
  Start(play);
  OwnedStatus status;
  std::vector<std::string> values;
  EXPECT_EQ(GetInfo({4}, values, status), 2);
  ASSERT_GT(status.numItems, 0u);
  EXPECT_EQ(status.items[0].messageNum, 123);
  EXPECT_EQ(FindServerInfo(session_, "127.0.0.1"), nullptr);
  for (LoginRecord *login : session_->logins) EXPECT_EQ(login, nullptr);
  // Four requests, each shorter than the one before.
  EXPECT_EQ(SeenOf(36).size(), 4u);
}

// A status of a message type the interface does not define counts as an
// error: no server can make a call return 4 ("no status list") or more.
TEST_F(ServerInfoLoadTest, AServerStatusOfAnUnknownTypeIsAnError) {
  for (uint32_t type : {4u, 7u, 0xFFFFFFFFu}) {
    ServerPlay play;
    play.itemStatuses = {{1, type}};
    Start(play);
    OwnedStatus status;
    std::vector<std::string> values;
    EXPECT_EQ(GetInfo({1}, values, status), KQ_MESSAGE_ERROR) << type;
    ASSERT_GT(status.numItems, 0u);
    EXPECT_EQ(status.items[0].messageType, static_cast<unsigned>(KQ_MESSAGE_ERROR));
    EXPECT_EQ(status.items[0].messageNum, 8914);
    TearDown();
    SetUp();
  }
}

// A server whose debug queue is the session's program raises the session's
// time-outs to a day.
TEST_F(ServerInfoLoadTest, DebugQueueServerRaisesTheTimeouts) {
  ServerPlay play;
  play.policy = 2;
  play.debugQueues = "390680;390694;";
  programs_ = {kAdminProgram, kFastProgram, kListProgram, 390680};
  Start(play);
  OwnedStatus portStatus;
  ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", loopback_.port(), 390680, &portStatus), 0);
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  EXPECT_EQ(session_->normalTimeout, kDebugQueueTimeout);
  EXPECT_EQ(session_->longTimeout, kDebugQueueTimeout);
  EXPECT_EQ(session_->extraLongTimeout, kDebugQueueTimeout);
  ParseDebugQueues("");
}

}  // namespace
}  // namespace kq::test
