// Termination ends the server sessions the logins hold.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>

#include "first_contact_fixture.h"

namespace kq::test {
namespace {

// Termination ends one server session per login that holds one, and leaves
// the caller's control record as it was but for the session pointer.
TEST_F(FirstContactTest, TerminationEndsOneServerSessionPerLogin) {
  Start(ServerPlay{});
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, status), 0);
  KQControlStruct before = control_;
  OwnedStatus endStatus;
  EXPECT_EQ(KQTermination(&control_, &endStatus), 0);
  EXPECT_EQ(control_.session, nullptr);
  before.session = nullptr;
  EXPECT_EQ(std::memcmp(&before, &control_, sizeof before), 0);
  // The temporary login and the caller's each got a session id from the
  // server information call.
  const auto ended = server_->EndedSessions();
  ASSERT_EQ(ended.size(), 2u);
  std::vector<std::string> users{ended[0].first, ended[1].first};
  std::sort(users.begin(), users.end());
  EXPECT_EQ(users, (std::vector<std::string>{"Demo", "x"}));
  for (const auto &[user, id] : ended) EXPECT_GE(id, 7000);
  // Both went out encrypted, under their logins' keys.
  const std::vector<uint32_t> procedures = WireProcedures();
  EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 47u | kEncryptedCall), 2);
  EXPECT_EQ(std::count(procedures.begin(), procedures.end(), 47u), 0);
}

// With no call of another thread running, the end of a session keeps the
// connection it has: a session that made a few calls ends its server
// sessions over that one connection and program, and each is ended.
TEST_F(FirstContactTest, TerminationEndsTheServerSessionsOverTheConnectionInUse) {
  Start(ServerPlay{});
  for (int call = 0; call < 3; ++call) {
    OwnedStatus status;
    std::vector<std::string> values;
    ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  }
  OwnedStatus endStatus;
  EXPECT_EQ(KQTermination(&control_, &endStatus), 0);
  EXPECT_EQ(server_->EndedSessions().size(), 2u);
  const std::vector<ReceivedCall> calls = loopback_.Calls();
  ASSERT_FALSE(calls.empty());
  std::set<uint32_t> connections, programs;
  for (const ReceivedCall &call : calls) {
    connections.insert(call.connection);
    programs.insert(call.program);
  }
  EXPECT_EQ(connections.size(), 1u) << Describe(endStatus);
  EXPECT_EQ(programs.size(), 1u);
  EXPECT_EQ(calls.back().procedure & ~kEncryptedCall, 47u);
}

// With session ids kept by the caller, termination ends only the session
// the control record names, and the password goes in its protected form.
TEST_F(FirstContactTest, CallerManagedSessionEndsOnlyItsOwnSession) {
  ServerPlay play;
  play.policy = 2;
  Start(play);
  session_->callerManagedSessionIds = true;
  control_.sessionId = 0;
  {
    OwnedStatus status;
    EXPECT_EQ(KQTermination(&control_, &status), 0);
    EXPECT_TRUE(server_->EndedSessions().empty());
  }
  control_.sessionId = 1234;
  {
    OwnedStatus status;
    EXPECT_EQ(KQTermination(&control_, &status), 0);
  }
  const auto ended = server_->EndedSessions();
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_EQ(ended[0], (std::pair<std::string, int32_t>{"Demo", 1234}));
  const std::vector<SeenCall> calls = SeenOf(47);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].sessionId, 1234);
  EXPECT_EQ(calls[0].password.size(), 120u);
  // The context stays with the caller; end it for good.
  session_->callerManagedSessionIds = false;
}

}  // namespace
}  // namespace kq::test
