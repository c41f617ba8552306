// The failure paths of the call engine, in the clear and encrypted, against
// the server that plays first contact with real session keys: each ends with
// a status whose text names its cause, none with the RPC runtime's text of a
// call that succeeded ("RPC: Success"); a request the library cannot encode
// is neither sent nor repeated.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/message_numbers.h"
#include "session/connections/server_records.h"
#include "session/engine/call_engine.h"
#include "session/engine/call_procedure.h"
#include "session/first_contact_fixture.h"
#include "stubs/client_stubs.h"

namespace kq::test {
namespace {

constexpr uint32_t kCancel = 81;
constexpr uint32_t kCreateEntry = 3;
constexpr uint32_t kListEntry = 5;

// The statuses as "number text" lines, appended texts included.
std::string Texts(const KQStatusList &status) {
  std::string texts;
  for (unsigned i = 0; i < status.numItems; ++i) {
    texts += std::to_string(status.items[i].messageNum) + " ";
    if (status.items[i].appendedText != nullptr) texts += status.items[i].appendedText;
    texts += "\n";
  }
  return texts;
}

// A stub that makes no call and gives no reply.
void *NoReplyStub(void *, CLIENT *) {
  return nullptr;
}

// An argument filter of a request larger than the first block a request is
// coded into (4096 bytes), so that it is sized next, and that fails when it
// is then coded again, after its bytes: a request that does not encode
// although it sized.
int encodings = 0;
bool_t FailsAfterSizing(XDR *xdrs, ControlArgs *args) {
  static char padding[6000];
  const int encoding = xdrs->x_op == XDR_ENCODE ? ++encodings : 0;
  const bool coded = xdr_ControlArgs(xdrs, args) && xdr_opaque(xdrs, padding, sizeof padding);
  return coded && encoding != 3;
}
void *FailsAfterSizingStub(void *arguments, CLIENT *client) {
  static StatusResult reply;
  xdr::FreeDecoded((xdrproc_t)xdr_StatusResult, &reply);
  reply = StatusResult{};
  return CallProcedure(client, kCancel, (xdrproc_t)FailsAfterSizing, arguments,
                       (xdrproc_t)xdr_StatusResult, &reply) == kCallDone
             ? &reply
             : nullptr;
}

class CallFailureTextTest : public FirstContactTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    FirstContactTest::SetUp();
    ServerPlay play;
    play.policy = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(play));
    for (uint32_t procedure : {kCancel, kCreateEntry, kListEntry})
      server_->Serve(procedure, [](const ReceivedCall &, std::vector<uint8_t> &results) {
        StatusResult empty{};
        return EncodeRecord((xdrproc_t)xdr_StatusResult, &empty, results) ? SUCCESS : SYSTEM_ERR;
      });
    // First contact is behind every case: the login has its keys.
    std::vector<std::string> values;
    OwnedStatus status;
    ASSERT_EQ(GetInfo({4}, values, status), 0) << Texts(status);
  }
  bool Encrypted() const { return GetParam() != 2; }

  // Runs the stub with the request through the engine.
  bool Call(ClientStub stub, void *request, KQStatusList &status, int32_t timeout = 30) {
    ServerCall call;
    call.control = &control_;
    call.stub = stub;
    call.timeout = timeout;
    call.timeoutMessage = KQ_ERROR_QUERY_TIMEOUT;
    call.queue = Queue::kFast;
    call.request = request;
    void *reply = nullptr;
    call.reply = &reply;
    call.status = &status;
    CallLockHold hold;
    return CallServer(call, hold);
  }
};

TEST_P(CallFailureTextTest, EachFailureNamesItsCause) {
  // A NOT chain deeper than the wire allows.
  std::vector<KQQualifierStruct> chain(5000);
  for (size_t i = 0; i + 1 < chain.size(); ++i) {
    chain[i].operation = 3;  // NOT
    chain[i].u.notQual = &chain[i + 1];
  }
  chain.back().operation = 0;
  GetListEntryArgs deep{};
  deep.form = const_cast<char *>("Orders");
  deep.qualifier = chain[0];
  // A form name longer than the 255 bytes its wire form holds.
  const std::string longName(300, 'f');
  CreateEntryArgs longForm{};
  longForm.form = const_cast<char *>(longName.c_str());
  // A value of a data type no wire form has.
  KQFieldValueStruct strange{};
  strange.fieldId = 8;
  strange.value.dataType = 77;
  CreateEntryArgs unknownKind{};
  unknownKind.form = const_cast<char *>("Orders");
  unknownKind.values = KQFieldValueList{1, &strange};
  ControlArgs cancel{};

  struct Case {
    const char *name;
    std::function<void()> arrange;
    ClientStub stub;
    void *request;
    uint32_t procedure;
    bool done;
    int message;
    std::string text;  // held by the statuses' texts
    size_t requests;
  };
  const bool encrypted = Encrypted();
  ServerInfoRecord *info = FindServerInfo(session_, control_.server);
  ASSERT_NE(info, nullptr);
  const std::vector<Case> cases = {
      {"a reply changed on the way, twice",
       [&] {
         loopback_.ScriptFault({FaultKind::FlippedBit, kAnyProcedure, 2});
       },
       kqcancel_20, &cancel, kCancel,
       // In the clear a flipped bit in a number goes unnoticed.
       !encrypted, KQ_ERROR_RPC_CALL_FAILED, encrypted ? "reply failed its integrity check" : "",
       encrypted ? 2u : 1u},
      {"a reply changed on the way, once",
       [&] {
         loopback_.ScriptFault({FaultKind::FlippedBit, kAnyProcedure, 1});
       },
       kqcancel_20, &cancel, kCancel, true, 0, "", encrypted ? 2u : 1u},
      {"results that do not decode, twice",
       [&] {
         server_->Serve(kCancel, [](const ReceivedCall &, std::vector<uint8_t> &results) {
           results = {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xFF, 0xFF, 0xFF};
           return SUCCESS;
         });
       },
       kqcancel_20, &cancel, kCancel, false, KQ_ERROR_RPC_CALL_FAILED,
       encrypted ? "reply does not decode" : "RPC: Can't decode result", 2},
      {"a qualifier nested too deeply", [] {}, kqgetlistentry_20, &deep, kListEntry, false,
       KQ_ERROR_RPC_CALL_FAILED, "request not sent: it is nested too deeply", 0},
      {"a name longer than its wire form", [] {}, kqcreateentry_20, &longForm, kCreateEntry, false,
       KQ_ERROR_RPC_CALL_FAILED,
       "request not sent: a text or list in it is longer than its wire form allows", 0},
      {"a value of an unknown data type", [] {}, kqcreateentry_20, &unknownKind, kCreateEntry,
       false, KQ_ERROR_RPC_CALL_FAILED,
       "request not sent: it holds a value of a kind its wire form cannot carry", 0},
      // Encrypted, the request is coded in memory first and nothing goes out;
      // in the clear what went out ends no request, and the connection with
      // it is closed.
      {"a request that sizes but does not encode", [] { encodings = 0; }, FailsAfterSizingStub,
       &cancel, kCancel, false, KQ_ERROR_RPC_CALL_FAILED, "request not sent: it cannot be encoded",
       0},
      {"a request above the server's limit", [&] { info->requestSizeLimit = 8; }, kqcancel_20,
       &cancel, kCancel, false, KQ_ERROR_REQUEST_SIZE, "", 0},
      {"a stub that gives no reply", [] {}, NoReplyStub, &cancel, kCancel, false,
       KQ_ERROR_RPC_CALL_FAILED, "call ended without a reply", 0},
      {"a connection dropped twice",
       [&] {
         loopback_.ScriptFault({FaultKind::DropConnection, kAnyProcedure, 2});
       },
       kqcancel_20, &cancel, kCancel, false, KQ_ERROR_RPC_CALL_FAILED, "RPC: Unable to receive", 2},
      // A session that asks for encryption refuses a login that goes in the
      // clear, naming the server.
      {"a call in the clear that the session refuses", [&] { session_->requireEncryption = true; },
       kqcancel_20, &cancel, kCancel, encrypted, KQ_ERROR_ENCRYPTION_REQUIRED, control_.server,
       encrypted ? 1u : 0u},
      {"no answer in time",
       [&] {
         loopback_.ScriptFault({FaultKind::Delay, kAnyProcedure, 1, AUTH_OK, 2500});
       },
       kqcancel_20, &cancel, kCancel, false, KQ_ERROR_QUERY_TIMEOUT, control_.server, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    loopback_.ClearFaults();
    loopback_.ClearCalls();
    info->requestSizeLimit = 0;
    session_->requireEncryption = false;
    c.arrange();
    OwnedStatus status;
    EXPECT_EQ(Call(c.stub, c.request, status, c.message == KQ_ERROR_QUERY_TIMEOUT ? 1 : 30), c.done)
        << Texts(status);
    // A request the client gave up on may reach the server a little later.
    for (int wait = 0; wait < 100 && RequestsOf(c.procedure) < c.requests; ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(RequestsOf(c.procedure), c.requests);
    if (c.done) {
      EXPECT_EQ(status.numItems, 0u) << Texts(status);
    } else {
      EXPECT_EQ(status.numItems, 1u) << Texts(status);
      if (status.numItems != 0) {
        EXPECT_EQ(status.items[0].messageNum, c.message);
      }
      EXPECT_NE(Texts(status).find(c.text), std::string::npos) << Texts(status);
    }
    EXPECT_EQ(Texts(status).find("Success"), std::string::npos) << Texts(status);
    // The server's normal answer again.
    server_->Serve(kCancel, [](const ReceivedCall &, std::vector<uint8_t> &results) {
      StatusResult empty{};
      return EncodeRecord((xdrproc_t)xdr_StatusResult, &empty, results) ? SUCCESS : SYSTEM_ERR;
    });
  }
  info->requestSizeLimit = 0;
  session_->requireEncryption = false;
}

INSTANTIATE_TEST_SUITE_P(Policies, CallFailureTextTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int> &info) {
                           return info.param == 2 ? "Clear" : "Encrypted";
                         });

}  // namespace
}  // namespace kq::test
