#include "session/identity/request_properties.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "kqapi.h"
#include "platform/message_numbers.h"
#include "platform/process_locks.h"
#include "session/core/session_context.h"
#include "session/identity/client_transaction.h"
#include "session/identity/impersonation_records.h"
#include "session/identity/source_identifier.h"
#include "session/session_fixture.h"

namespace kq {
namespace {

using test::OwnedStatus;

// A session for user "Demo" on server "srv", whose source identifier is set.
class RequestProperties : public test::PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    std::memset(&control_, 0, sizeof control_);
    OwnedStatus status;
    ASSERT_LE(KQInitialization(&control_, &status), 1);
    std::strcpy(control_.user, "Demo");
    std::strcpy(control_.server, "srv");
    session_ = static_cast<SessionContext *>(control_.session);
    session_->sourceIdentifier = strdup("APSOURCE");
  }
  void TearDown() override {
    test::CloseSession(control_);
    PrivateEnvironment::TearDown();
  }

  // The tags and texts (integers as "#n") of the properties built.
  std::vector<std::pair<uint32_t, std::string>> Build(int *result = nullptr) {
    RPCControlStruct request{};
    request.sessionId = 5;
    OwnedStatus status;
    const bool built = BuildRequestProperties(&control_, &request, &status);
    if (result != nullptr)
      *result = built ? 0 : status.numItems > 0 ? status.items[0].messageNum : -1;
    sessionIdSent_ = static_cast<uint32_t>(request.sessionId);
    std::vector<std::pair<uint32_t, std::string>> properties;
    for (uint32_t i = 0; i < request.properties.numItems; ++i) {
      const KQPropStruct &item = request.properties.items[i];
      properties.emplace_back(item.fieldId, item.value.dataType == KQ_DATA_TYPE_CHAR
                                                ? std::string(item.value.u.charVal)
                                                : "#" + std::to_string(item.value.u.intVal));
    }
    FreeControlProps(&request);
    EXPECT_EQ(request.properties.items, nullptr);
    return properties;
  }

  KQControlStruct control_{};
  SessionContext *session_ = nullptr;
  uint32_t sessionIdSent_ = 0;
};

using Properties = std::vector<std::pair<uint32_t, std::string>>;

TEST_F(RequestProperties, OnlyTheSourceAndTheSessionValueByDefault) {
  session_->propertyValue = 7;
  EXPECT_EQ(Build(), (Properties{{2, "APSOURCE"}, {60068, "#7"}}));
  EXPECT_EQ(sessionIdSent_, 5u);
}

TEST_F(RequestProperties, PropertiesAlreadyHeldStayFirst) {
  RPCControlStruct request{};
  request.properties.items = static_cast<KQPropStruct *>(std::calloc(1, sizeof(KQPropStruct)));
  ASSERT_NE(request.properties.items, nullptr);
  request.properties.numItems = 1;
  request.properties.items[0].fieldId = 9;
  OwnedStatus status;
  ASSERT_TRUE(BuildRequestProperties(&control_, &request, &status));
  ASSERT_EQ(request.properties.numItems, 3u);
  EXPECT_EQ(request.properties.items[0].fieldId, 9u);
  EXPECT_EQ(request.properties.items[1].fieldId, kSourceIdProperty);
  EXPECT_EQ(request.properties.items[2].fieldId, kSessionValueProperty);
  FreeControlProps(&request);
}

// Once a session has its identifier, its requests read it without the
// process-wide set-up lock: another thread holding that lock (setting up
// another session's identifier) does not hold them up.
TEST_F(RequestProperties, AnIdentifierMadeIsReadWithoutTheSetUpLock) {
  platform::LockRecord &setUp = GetProcessLock(ProcessLock::kSourceIdSetup);
  platform::AcquireLock(&setUp);
  Properties built;
  std::thread other([&] { built = Build(); });
  other.join();  // a build that took the lock would wait here for good
  platform::ReleaseLock(&setUp);
  EXPECT_EQ(built, (Properties{{2, "APSOURCE"}, {60068, "#0"}}));
}

char gNativeText[] = "native-token";

TEST_F(RequestProperties, EveryPropertyInItsOrder) {
  session_->nativeAuthenticationSource = [](int request, char **text) {
    EXPECT_EQ(request, 1);
    *text = gNativeText;
    return 0;
  };
  std::strcpy(session_->overlayGroup1, "base");
  std::strcpy(session_->overlayGroup2, "custom");
  OwnedStatus status;
  ASSERT_EQ(StoreClientManagedTransactionId("TX-1", &control_, &status), 0);
  ImpersonationRecord *record = NewImpersonationRecord(&control_, &status);
  ASSERT_NE(record, nullptr);
  std::strcpy(record->user, "Demo");
  std::strcpy(record->impersonatedUser, "Other");
  record->sessionId = 99;
  EXPECT_EQ(Build(), (Properties{{2, "APSOURCE"},
                                 {0, "native-token"},
                                 {1, "Other"},
                                 {60037, "TX-1"},
                                 {60058, "custom"},
                                 {60059, "base"},
                                 {60068, "#0"}}));
  // The impersonated session's id goes in place of the caller's.
  EXPECT_EQ(sessionIdSent_, 99u);
  // An impersonation that has ended adds nothing.
  record->impersonatedUser[0] = '\0';
  EXPECT_EQ(Build().size(), 6u);
}

TEST_F(RequestProperties, AFailingNativeSourceStopsEveryRequest) {
  session_->nativeAuthenticationSource = [](int, char **) { return 1; };
  for (int call = 0; call < 3; ++call) {
    int result = 0;
    EXPECT_TRUE(Build(&result).empty());
    EXPECT_EQ(result, KQ_ERROR_NATIVE_AUTHENTICATION_FAILED);
  }
  session_->nativeAuthenticationSource = [](int, char **text) {
    *text = nullptr;
    return 0;
  };
  int result = 0;
  Build(&result);
  EXPECT_EQ(result, KQ_ERROR_NATIVE_AUTHENTICATION_FAILED);
}

TEST_F(RequestProperties, WithoutAnIdentifierTheClientsAddressNamesIt) {
  std::free(session_->sourceIdentifier);
  session_->sourceIdentifier = nullptr;
  session_->sourceIdSaves = 2;  // no more tries
  std::strcpy(session_->clientAddress, "192.0.2.7");
  EXPECT_EQ(Build().front(), (std::pair<uint32_t, std::string>{2, "192.0.2.7"}));
  EXPECT_EQ(session_->sourceIdentifier, nullptr);
}

TEST_F(RequestProperties, TransactionHandles) {
  // The result and the statuses of one call of an export.
  auto call = [](auto export_) {
    OwnedStatus status;
    const int result = export_(&status);
    return std::make_pair(result, test::Entries(status));
  };
  using Statuses = std::vector<std::pair<unsigned, int>>;
  const std::string longest(128, 'h'), tooLong(129, 'h');
  // A server not reached yet keeps its handle for the first call there.
  EXPECT_EQ(call([&](KQStatusList *s) {
              return KQSetClientManagedTransaction(&control_, longest.c_str(), s);
            }),
            std::make_pair(0, Statuses{}));
  char handle[kTransactionHandleLength + 1];
  ASSERT_TRUE(ClientManagedTransactionOf(*session_, "srv", handle));
  EXPECT_EQ(handle, longest);
  // A longer one is refused whole; the kept one stays.
  EXPECT_EQ(call([&](KQStatusList *s) {
              return KQSetClientManagedTransaction(&control_, tooLong.c_str(), s);
            }),
            std::make_pair(2, Statuses{{2, KQ_ERROR_NAME_TOO_LONG}}));
  ASSERT_TRUE(ClientManagedTransactionOf(*session_, "srv", handle));
  EXPECT_EQ(handle, longest);
  // Another server's handle is its own.
  EXPECT_FALSE(ClientManagedTransactionOf(*session_, "other", handle));
  EXPECT_EQ(
      call([&](KQStatusList *s) { return KQRemoveClientManagedTransaction(&control_, s); }).first,
      0);
  EXPECT_FALSE(ClientManagedTransactionOf(*session_, "srv", handle));
  EXPECT_EQ(Build().size(), 2u);

  // Servers below protocol 18 keep no transactions.
  LoginRecord *login = AddLoginRecord(session_, control_, 0);
  ASSERT_NE(login, nullptr);
  login->mainVersion = 17;
  EXPECT_EQ(
      call([&](KQStatusList *s) { return KQSetClientManagedTransaction(&control_, "TX", s); }),
      std::make_pair(2, Statuses{{2, KQ_ERROR_NOT_SUPPORTED_BY_SERVER}}));
  // The control record is checked before the handle is kept.
  login->mainVersion = 18;
  control_.user[0] = '\0';
  EXPECT_EQ(
      call([&](KQStatusList *s) { return KQSetClientManagedTransaction(&control_, "TX", s); }),
      std::make_pair(2, Statuses{{2, KQ_ERROR_NO_USER_NAME}}));
  EXPECT_EQ(KQSetClientManagedTransaction(&control_, "TX", nullptr), KQ_RETURN_NO_STATUS_LIST);
  KQControlStruct stranger{};
  EXPECT_EQ(
      call([&](KQStatusList *s) { return KQRemoveClientManagedTransaction(&stranger, s); }).first,
      KQ_MESSAGE_FATAL);
}

TEST_F(RequestProperties, ImpersonationRecords) {
  OwnedStatus status;
  control_.sessionId = 40;
  ImpersonationRecord *older = NewImpersonationRecord(&control_, &status);
  ImpersonationRecord *newer = NewImpersonationRecord(&control_, &status);
  ASSERT_NE(older, nullptr);
  ASSERT_NE(newer, nullptr);
  EXPECT_STREQ(newer->server, "srv");
  for (ImpersonationRecord *record : {older, newer}) {
    std::strcpy(record->user, "Demo");
    std::strcpy(record->impersonatedUser, "Other");
  }
  // Newest first; a record of another first session is passed over.
  EXPECT_EQ(FindImpersonationRecord(&control_, &status), newer);
  newer->firstSessionId = 41;
  EXPECT_EQ(FindImpersonationRecord(&control_, &status), older);
  // A reply's session id goes into the record, and becomes its first one.
  RecordImpersonatedSessionId(*session_, control_);
  EXPECT_EQ(older->sessionId, 40u);
  EXPECT_EQ(older->firstSessionId, 40u);
  control_.sessionId = 41;
  EXPECT_EQ(FindImpersonationRecord(&control_, &status), newer);
  FreeImpersonationRecord(&control_, newer);
  EXPECT_EQ(FindImpersonationRecord(&control_, &status), nullptr);
  std::strcpy(control_.user, "Else");
  control_.sessionId = 40;
  EXPECT_EQ(FindImpersonationRecord(&control_, &status), nullptr);
  // The session's end frees the rest (the leak checker watches).
}

}  // namespace
}  // namespace kq
