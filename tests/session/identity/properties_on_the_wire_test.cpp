// The request properties as the loopback server decodes them from the
// requests of first contact and of the calls after it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "first_contact_fixture.h"
#include "kqapi.h"
#include "platform/message_numbers.h"
#include "session/identity/request_properties.h"

namespace kq::test {
namespace {

using Properties = std::vector<std::pair<uint32_t, std::string>>;

class PropertiesOnTheWire : public FirstContactTest {
 protected:
  std::string SourceId() {
    char *text = nullptr;
    OwnedStatus status;
    EXPECT_EQ(KQGetApiSourceID(&control_, &text, &status), 0);
    std::string identifier = text != nullptr ? text : "";
    KQFree(text);
    if (identifier.empty()) identifier = session_->clientAddress;
    return identifier;
  }
  std::vector<Properties> PropertiesOf(uint32_t procedure) {
    std::vector<Properties> seen;
    for (const SeenCall &call : SeenOf(procedure)) seen.push_back(call.properties);
    return seen;
  }
};

TEST_F(PropertiesOnTheWire, FirstContactAndTheCallsAfterIt) {
  Start(ServerPlay{});
  OwnedStatus status;
  std::vector<std::string> values;
  ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  const Properties mine{{kSourceIdProperty, SourceId()}, {kSessionValueProperty, "0"}};
  // The finishing request sends the server's own control record back as it
  // came (this server's echoes the starting request's), followed by the
  // request's properties.
  Properties finishing = mine;
  finishing.insert(finishing.end(), mine.begin(), mine.end());
  // Until the server's information is known, nothing tells whether it takes
  // properties: the security information never carries them, the first
  // exchange and the load go without; once it is known, every exchange and
  // the caller's own request carry them.
  for (const Properties &properties : PropertiesOf(97)) EXPECT_TRUE(properties.empty());
  EXPECT_EQ(PropertiesOf(95), (std::vector<Properties>{{}, mine}));
  EXPECT_EQ(PropertiesOf(96), (std::vector<Properties>{{}, finishing}));
  EXPECT_EQ(PropertiesOf(36), (std::vector<Properties>{{}, mine}));

  // A second user's exchange and call carry them.
  std::strcpy(control_.user, "Second");
  std::vector<std::string> again;
  OwnedStatus second;
  ASSERT_EQ(GetInfo({4}, again, second), 0) << Describe(second);
  EXPECT_EQ(PropertiesOf(95).back(), mine);
  EXPECT_EQ(PropertiesOf(96).back(), finishing);
  EXPECT_EQ(PropertiesOf(36).back(), mine);

  // A transaction handle goes with every later call to the server.
  OwnedStatus set;
  ASSERT_EQ(KQSetClientManagedTransaction(&control_, "TX-42", &set), 0);
  OwnedStatus third;
  ASSERT_EQ(GetInfo({4}, again, third), 0) << Describe(third);
  const Properties withHandle{mine[0], {kTransactionProperty, "TX-42"}, mine[1]};
  EXPECT_EQ(PropertiesOf(36).back(), withHandle);
}

TEST_F(PropertiesOnTheWire, AServerOfMajorVersionSixGetsNone) {
  ServerPlay play;
  play.versionText = "6.3.00";
  Start(play);
  OwnedStatus set;
  ASSERT_EQ(KQSetClientManagedTransaction(&control_, "TX-6", &set), 0);
  for (int call = 0; call < 2; ++call) {
    OwnedStatus status;
    std::vector<std::string> values;
    ASSERT_EQ(GetInfo({4}, values, status), 0) << Describe(status);
  }
  for (const SeenCall &call : server_->Seen())
    EXPECT_TRUE(call.properties.empty()) << call.procedure;
}

TEST_F(PropertiesOnTheWire, AFailingNativeSourceStopsEveryCallBeforeItIsSent) {
  Start(ServerPlay{});
  OwnedStatus status;
  ASSERT_EQ(KQSetNativeAuthenticationSource(
                &control_, [](int, char **) { return 1; }, &status),
            0);
  for (int call = 0; call < 3; ++call) {
    OwnedStatus failed;
    std::vector<std::string> values;
    EXPECT_EQ(GetInfo({4}, values, failed), KQ_MESSAGE_ERROR);
    ASSERT_GE(failed.numItems, 1u);
    EXPECT_EQ(failed.items[0].messageNum, KQ_ERROR_NATIVE_AUTHENTICATION_FAILED);
  }
  // Only first contact's load, which carries no properties, reached the server.
  EXPECT_EQ(SeenOf(36).size(), 1u);
}

}  // namespace
}  // namespace kq::test
