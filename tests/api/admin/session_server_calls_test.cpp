// The session calls that reach a server: signals, the end of a named user's
// sessions on the three queues, the two-digit-year cutoff, and a cancel that
// reaches the server while the session's running call holds its lock.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "api/admin/admin_fixture.h"
#include "session/connections/server_records.h"
#include "session/status/message_numbers.h"

namespace kq::test {
namespace {

constexpr uint32_t kEndSession = 47;
constexpr uint32_t kCancel = 81;
constexpr uint32_t kSignal = 100;
constexpr uint32_t kWfdExecute = 159;

class SessionServerCallTest : public AdminTest {
 protected:
  // Serves the end of a session: records the program of each request and
  // the user and session id it names; requests after the first `answered`
  // fail.
  void ServeEndSession(size_t answered) {
    server_->Serve(
        kEndSession, [this, answered](const ReceivedCall &call, std::vector<uint8_t> &results) {
          auto request = Decode<EndSessionArgs>(call, xdr_EndSessionArgs);
          if (!request->ok) return GARBAGE_ARGS;
          std::lock_guard<std::mutex> hold(mutex_);
          ended_.push_back(
              {call.program, std::string(request->record.user), request->record.sessionId});
          if (ended_.size() > answered) return SYSTEM_ERR;
          StatusResult reply{};
          reply.control.sessionId = request->record.control.sessionId;
          return EncodeRecord(reinterpret_cast<xdrproc_t>(xdr_StatusResult), &reply, results)
                     ? SUCCESS
                     : SYSTEM_ERR;
        });
  }

  struct Ended {
    uint32_t program;
    std::string user;
    int32_t sessionId;
  };
  std::mutex mutex_;
  std::vector<Ended> ended_;
};

TEST_F(SessionServerCallTest, SignalsTravelAsGivenAndAnEmptyListIsRefused) {
  char first[] = "reload";
  KQSignalStruct items[] = {{1, first}, {4, nullptr}};
  KQSignalList signals{2, items};
  OwnedStatus status;
  ASSERT_EQ(KQSignal(&control_, &signals, &status), 0) << Describe(status);
  auto sent = Last<SignalArgs>(kSignal, xdr_SignalArgs);
  ASSERT_TRUE(sent && sent->ok);
  ASSERT_EQ(sent->record.signals.numItems, 2u);
  EXPECT_EQ(sent->record.signals.items[0].fileLocation, 1u);
  EXPECT_STREQ(sent->record.signals.items[0].filename, "reload");
  EXPECT_EQ(sent->record.signals.items[1].fileLocation, 4u);

  KQSignalList empty{0, nullptr};
  OwnedStatus refused;
  EXPECT_EQ(KQSignal(&control_, &empty, &refused), 2);
  EXPECT_EQ(Entries(refused), (std::vector<std::pair<unsigned, int>>{{2, 122}}));
  OwnedStatus missing;
  EXPECT_EQ(KQSignal(&control_, nullptr, &missing), 2);
  EXPECT_EQ(admin_->Received(kSignal).size(), 1u);
}

TEST_F(SessionServerCallTest, NamedSessionsEndOnTheThreeQueuesInTurn) {
  ServeEndSession(3);
  OwnedStatus status;
  ASSERT_EQ(KQEndNamedSessions(&control_, "Someone", &status), 0) << Describe(status);
  ASSERT_EQ(ended_.size(), 3u);
  for (const Ended &ended : ended_) {
    EXPECT_EQ(ended.user, "Someone");
    EXPECT_EQ(ended.sessionId, 0);
  }
}

TEST_F(SessionServerCallTest, AQueueWhoseControlRecordCannotBeBuiltSendsNothing) {
  ServeEndSession(3);
  // No user and no source for one: no control record can be built.
  control_.user[0] = '\0';
  OwnedStatus status;
  EXPECT_EQ(KQEndNamedSessions(&control_, "Someone", &status), 2);
  EXPECT_GE(status.numItems, 1u);
  EXPECT_TRUE(ended_.empty());
}

TEST_F(SessionServerCallTest, NamedSessionsStopAtTheFirstQueueWhoseCallFails) {
  // The administration queue's call fails (and so does the engine's one
  // repeat of it): neither later queue sends anything.
  ServeEndSession(0);
  OwnedStatus status;
  EXPECT_EQ(KQEndNamedSessions(&control_, "Someone", &status), 2);
  EXPECT_GE(status.numItems, 1u);
  EXPECT_GE(ended_.size(), 1u);
  EXPECT_LE(ended_.size(), 2u);
}

class CutoffTest : public SessionServerCallTest {
 protected:
  CutoffTest() { play_.numberItems[182] = 40; }
};

TEST_F(CutoffTest, TheCutoffIsReadOnceIntoTheServersRecord) {
  int cutoff = -7;
  OwnedStatus status;
  ASSERT_EQ(KQGetTwoDigitYearCutoff(&control_, &cutoff, &status), 0) << Describe(status);
  EXPECT_EQ(cutoff, 40);
  const ServerInfoRecord *info = FindServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->twoDigitYearCutoff, 40);
}

TEST_F(SessionServerCallTest, ACutoffThatIsNoIntegerLeavesTheOutputAlone) {
  int cutoff = -7;
  OwnedStatus status;
  EXPECT_EQ(KQGetTwoDigitYearCutoff(&control_, &cutoff, &status), 0) << Describe(status);
  EXPECT_EQ(cutoff, -7);
  const ServerInfoRecord *info = FindServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->twoDigitYearCutoff, -1);
}

TEST_F(SessionServerCallTest, ACancelReachesTheServerWhileTheRunningCallWaits) {
  // A first call settles the caller's server session.
  unsigned mode = 0;
  OwnedStatus first;
  ASSERT_EQ(KQWfdGetDebugMode(&control_, &mode, &first), 0) << Describe(first);
  const uint32_t callerSession = control_.sessionId;
  ASSERT_NE(callerSession, 0u);

  // The running call: the server holds its answer back, long enough that
  // the cancel (a session of its own, with its own key exchange) ends first
  // even on a loaded machine.
  Fault hold{FaultKind::Delay, kWfdExecute | kEncryptedCall};
  hold.delay_ms = 8000;
  loopback_.ScriptFault(hold);
  std::atomic<bool> running{true};
  KQControlStruct runner = control_;
  std::thread waiting([&] {
    unsigned a = 0, b = 0, c = 0;
    OwnedStatus status;
    KQWfdExecute(&runner, 1, &a, &b, &c, &status);
    running = false;
  });
  // The server has the call (it answers only after the delay).
  auto arrived = [this] {
    for (const ReceivedCall &call : loopback_.Calls())
      if (call.procedure == (kWfdExecute | kEncryptedCall)) return true;
    return false;
  };
  while (!arrived()) std::this_thread::yield();

  OwnedStatus status;
  EXPECT_EQ(KQCancel(&control_, &status), 0) << Describe(status);
  EXPECT_TRUE(running.load());
  waiting.join();
  auto sent = Last<ControlArgs>(kCancel, xdr_ControlArgs);
  ASSERT_TRUE(sent && sent->ok);
  EXPECT_EQ(static_cast<uint32_t>(sent->record.control.sessionId), callerSession);
  EXPECT_EQ(control_.sessionId, callerSession);
}

TEST_F(SessionServerCallTest, ACancelWithoutASessionEndsItsOwn) {
  KQControlStruct stranger = control_;
  stranger.session = nullptr;
  OwnedStatus status;
  EXPECT_EQ(KQCancel(&stranger, &status), 3);
  EXPECT_EQ(KQCancel(&control_, nullptr), 4);
  EXPECT_TRUE(admin_->Received(kCancel).empty());
}

}  // namespace
}  // namespace kq::test
