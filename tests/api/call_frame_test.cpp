// The call frame's steps in their order, watched through a recording seam
// that logs: what ends a call before its session, that checks come before
// the recorder and stop at the first error, the results section on every
// way out once recording started, and the reply and the call lock given
// back whatever the way out (ASan's leak check sees a reply left behind).
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "api/call_frame.h"
#include "recording/call_recorders.h"
#include "session/core/session_seams.h"
#include "session/first_contact_fixture.h"

namespace kq::test {
namespace {

std::vector<std::string> events;

void LogRecord(SessionContext &, const CallRow &row, const RecordedValue *, std::size_t count) {
  events.push_back(std::string("record ") + row.recorder->name + " " + std::to_string(count));
}
void LogResults(SessionContext &, const CallRow &row, int result, const KQStatusList *,
                const RecordedValue *, std::size_t count) {
  events.push_back("results " + std::to_string(result) + " " + std::to_string(count));
}
int QueueEverything(SessionContext &, const CallRow &row, const void *, KQStatusList *) {
  events.push_back("queued " + std::to_string(row.bulkRecordType));
  return 0;
}

bool CallLockFree(SessionContext *session) {
  bool free = false;
  std::thread([&] {
    if (pthread_mutex_trylock(&session->callLock.mutex) == 0) {
      free = true;
      pthread_mutex_unlock(&session->callLock.mutex);
    }
  }).join();
  return free;
}

class CallFrameTest : public FirstContactTest {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    ServerPlay play;
    play.policy = 2;  // no key exchange: the calls on the wire are the test's
    ASSERT_NO_FATAL_FAILURE(Start(play));
    SessionSeams seams = DefaultSessionSeams();
    seams.recordCall = LogRecord;
    seams.writeCallResults = LogResults;
    ReplaceSessionSeams(seams);
    session_->recordingOn = true;
    events.clear();
  }
  void TearDown() override {
    ReplaceSessionSeams(DefaultSessionSeams());
    FirstContactTest::TearDown();
  }

  // The server-information call written over the frame, logging its own
  // steps; `check` is the result of its one check.
  int InfoCall(KQControlStruct *control, KQStatusList *status, int check) {
    uint32_t items[] = {4};
    KQServerInfoRequestList request{1, items};
    KQServerInfoList result{};
    const int type = api::RunCall<calls::KQGetServerInfo>(control, status, [&](auto &call) {
      events.push_back("body");
      if (call.Checks([&] {
            events.push_back("check");
            return check;
          }))
        return call.result();
      call.Record(request);
      call.Print("", &result);
      InfoRequestArgs *args = call.BuildRequest();
      if (args == nullptr) return call.result();
      args->items = request;
      ServerInfoResult *reply = call.Send();
      if (reply == nullptr) return call.result();
      events.push_back("sent");
      result = reply->info;
      reply->info = KQServerInfoList{};
      return call.MergeStatus();
    });
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &result);
    return type;
  }
};

TEST_F(CallFrameTest, StepsInOrderOnEveryWayOut) {
  using Events = std::vector<std::string>;
  struct Case {
    const char *what;
    int check;
    bool noStatusList, noSession, noUser, dropReplies, recording;
    int result;
    Events events;
    std::vector<int> statuses;
  };
  const Case cases[] = {
      {"no status list", 0, true, false, false, false, true, 4, {}, {}},
      {"no session", 0, false, true, false, false, true, 3, {}, {161}},
      {"a check stops the call before the recorder",
       2,
       false,
       false,
       false,
       false,
       true,
       2,
       Events{"body", "check"},
       {}},
      {"a warning goes on",
       1,
       false,
       false,
       false,
       false,
       true,
       0,
       Events{"body", "check", "record LogGetServerInfo 1", "sent", "results 0 1"},
       {}},
      {"the control record cannot be built",
       0,
       false,
       false,
       true,
       false,
       true,
       2,
       Events{"body", "check", "record LogGetServerInfo 1", "results 2 1"},
       {149}},
      {"the server call fails",
       0,
       false,
       false,
       false,
       true,
       true,
       2,
       Events{"body", "check", "record LogGetServerInfo 1", "results 2 1"},
       {91}},
      {"no recording",
       0,
       false,
       false,
       false,
       false,
       false,
       0,
       Events{"body", "check", "sent"},
       {}},
  };
  // A first call sets up the login, so the later failures are the call's own.
  OwnedStatus first;
  ASSERT_EQ(InfoCall(&control_, &first, 0), 0) << Describe(first);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    KQControlStruct control = control_;
    if (c.noSession) control.session = nullptr;
    if (c.noUser) control.user[0] = '\0';
    if (c.dropReplies) loopback_.ScriptFault({FaultKind::DropConnection, KQGETSERVERINFO, 2});
    session_->recordingOn = c.recording;
    OwnedStatus status;
    EXPECT_EQ(InfoCall(&control, c.noStatusList ? nullptr : &status, c.check), c.result);
    EXPECT_EQ(events, c.events);
    std::vector<int> numbers;
    for (unsigned i = 0; i < status.numItems; ++i) numbers.push_back(status.items[i].messageNum);
    EXPECT_EQ(numbers, c.statuses) << Describe(status);
    EXPECT_TRUE(CallLockFree(session_));
    loopback_.ClearFaults();
  }
}

TEST_F(CallFrameTest, EntryChangesQueueInAnOpenBulkTransactionAndReadsGoOut) {
  OwnedStatus first;  // sets up the login (and records first contact's call)
  ASSERT_EQ(InfoCall(&control_, &first, 0), 0) << Describe(first);
  SessionSeams seams = CurrentSessionSeams();
  seams.queueBulkEntry = QueueEverything;
  ReplaceSessionSeams(seams);
  events.clear();
  OwnedStatus status;
  const int type = api::RunCall<calls::KQCreateEntry>(&control_, &status, [&](auto &call) {
    call.Record();
    CreateEntryArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    EXPECT_EQ(call.Send(), nullptr);
    return call.result();
  });
  EXPECT_EQ(type, 0);
  EXPECT_EQ(events,
            (std::vector<std::string>{"record LogCreateEntry 0", "queued 1", "results 0 0"}));
  EXPECT_TRUE(SeenOf(KQCREATEENTRY).empty());

  events.clear();
  OwnedStatus read;
  EXPECT_EQ(InfoCall(&control_, &read, 0), 0);
  EXPECT_EQ(events.back(), "results 0 1");
  EXPECT_EQ(SeenOf(KQGETSERVERINFO).size(), 3u);  // first contact's and the two calls
}

}  // namespace
}  // namespace kq::test
