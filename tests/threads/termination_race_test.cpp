// The end of a session while other threads call in it. CI runs these tests
// under ThreadSanitizer too (tools/test.sh), where a record freed under a
// running call, or read without the order the locks give, is a report.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "platform/xdr_runtime.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "session/session_fixture.h"
#include "wire/wire_filters.h"

namespace kq::test {
namespace {

constexpr int kCallingThreads = 4;
// Calls made before the end starts, so that it meets calls in every stage.
constexpr int kCallsBeforeTheEnd = 12;

class TerminationRaceTest : public PrivateEnvironment {
 protected:
  void TearDown() override {
    CloseSession(control_);
    loopback_.Stop();
    PrivateEnvironment::TearDown();
  }

  LoopbackServer loopback_;
  std::unique_ptr<FirstContactServer> server_;
  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
};

// Four threads call on one session, each call under a user of its own, so
// that many calls are setting up a login (key exchange, server information)
// with the session's locks let go, while a fifth thread ends the session.
// Every call ends with success, an error (a call the end interrupted), or,
// once the session is gone, 161 and 3; each thread goes on until it meets
// that. Nothing a call reads is freed under it.
TEST_F(TerminationRaceTest, TheEndOfASessionWaitsForTheCallsOfFourThreads) {
  ASSERT_TRUE(loopback_.Start()) << loopback_.error();
  server_ = std::make_unique<FirstContactServer>(loopback_, ServerPlay{});
  ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, loopback_.port(), "secret", session_));

  std::atomic<int> callsMade{0};
  std::atomic<int> unexpected{0};
  // The same session, a record of its own for each thread.
  std::vector<KQControlStruct> records(kCallingThreads, control_);
  std::vector<std::thread> threads;
  for (int t = 0; t < kCallingThreads; ++t) {
    threads.emplace_back([&, t] {
      KQControlStruct &mine = records[t];
      for (int n = 0;; ++n) {
        std::snprintf(mine.user, sizeof mine.user, "user%d-%d", t, n);
        uint32_t item = 4;
        KQServerInfoRequestList request{1, &item};
        KQServerInfoList result{};
        OwnedStatus status;
        const int type = KQGetServerInfo(&mine, &request, &result, &status);
        xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &result);
        ++callsMade;
        if (type == KQ_MESSAGE_FATAL) {
          if (Entries(status) != std::vector<std::pair<unsigned, int>>{{2, 161}}) ++unexpected;
          return;
        }
        if (type != 0 && type != KQ_MESSAGE_ERROR) ++unexpected;
      }
    });
  }
  while (callsMade < kCallsBeforeTheEnd) std::this_thread::yield();
  OwnedStatus status;
  EXPECT_EQ(KQTermination(&control_, &status), 0);
  EXPECT_EQ(control_.session, nullptr);
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(unexpected, 0);
}

}  // namespace
}  // namespace kq::test
