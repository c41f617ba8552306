// What CallProcedure answers its stub: 0 when the reply is in the record, 1
// when the call failed or its encrypted reply was unusable, 2 when nothing
// was sent. The cipher is a stand-in that leaves the bytes as they are; the
// loopback server answers the envelope in kind.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/engine_fixture.h"

namespace kq::test {
namespace {

// Stands in for an encryption seam that fails: any nonzero return keeps CallProcedure from
// sending, so the "request not encrypted" case expects 2 and no call at the server.
int FailingEncode(SessionContext &, LoginRecord &, xdrproc_t, void *, EncryptedBytes &) {
  return 9009;
}
// Reads the reply bytes as they came, matching PlainEncode, which leaves them unchanged; a reply
// the result filter rejects gives 9004.
int PlainDecode(SessionContext &, LoginRecord &, xdrproc_t filter, void *result,
                EncryptedBytes &reply) {
  xdr::MemoryStream stream(reply.bytes, reply.length, XDR_DECODE);
  return filter(stream.get(), result) ? 0 : 9004;
}
// Refuses every reply, so the "reply not decrypted" case sees the request sent and CallProcedure
// answering 1.
int RefusingDecode(SessionContext &, LoginRecord &, xdrproc_t, void *, EncryptedBytes &) {
  return 9004;
}

class CallProcedureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Encrypted calls carry the procedure number with kEncryptedProcedureBit set, so they need
    // their own handler, which answers inside the envelope.
    server_.SetHandler(KQCANCEL | kEncryptedProcedureBit, EmptyStatusInEnvelope);
    client_ = rpc::ConnectDirect("127.0.0.1", server_.port(), kFastProgram, 20);
    ASSERT_NE(client_, nullptr);
    rpc::SetTimeout(client_, 10);
    GetSessionContext(&control_, nullptr);
    login_ = AddLoginRecord(session_, control_, 1);
    ASSERT_NE(login_, nullptr);
  }
  void TearDown() override {
    rpc::DestroyClient(client_);
    EngineTest::TearDown();
  }
  // A one-byte key is enough for the engine to see that a key is present; ReleaseSessionKeys frees
  // it before each case.
  void GiveKey() {
    login_->serverKey.keyMaterial = static_cast<uint8_t *>(std::malloc(1));
    login_->serverKey.keyLength = 1;
  }

  CLIENT *client_ = nullptr;
  LoginRecord *login_ = nullptr;
};

TEST_F(CallProcedureTest, ResultsByOutcome) {
  struct Case {
    const char *what;
    bool encrypt, key;
    int32_t sizeLimit;
    decltype(EngineSeams::encodeEncryptedRequest) encode;
    decltype(EngineSeams::decodeEncryptedReply) decode;
    int result;
    bool sent, tooLarge, renewKey;
  };
  const Case cases[] = {
      {"plain call", false, false, 0, PlainEncode, PlainDecode, 0, true, false, false},
      {"request above the size limit", false, false, 1, PlainEncode, PlainDecode, 2, false, true,
       false},
      {"encrypted call", true, true, 0, PlainEncode, PlainDecode, 0, true, false, false},
      {"no key yet", true, false, 0, PlainEncode, PlainDecode, 2, false, false, true},
      {"request not encrypted", true, true, 0, FailingEncode, PlainDecode, 2, false, false, false},
      {"reply not decrypted", true, true, 0, PlainEncode, RefusingDecode, 1, true, false, false},
  };
  ServerInfoRecord *info = AddServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case's encode and decode seams are in force only until `scoped` is destroyed at the end
    // of the iteration.
    EngineSeams seams = DefaultEngineSeams();
    seams.encodeEncryptedRequest = c.encode;
    seams.decodeEncryptedReply = c.decode;
    ScopedEngineSeams scoped(seams);
    ReleaseSessionKeys(*login_);
    if (c.key) GiveKey();
    login_->encrypt = c.encrypt ? 1 : 0;
    // With a limit of 1 every encoded request is too large, giving 2 and requestTooLarge; the
    // cases with 0 are sent unchecked.
    info->requestSizeLimit = c.sizeLimit;
    server_.ClearCalls();

    CallAttemptState attempt;
    attempt.session = session_;
    attempt.server = Server();
    attempt.requestSizeLimit = info->requestSizeLimit;
    attempt.login = login_;
    // Makes `attempt` the current attempt, so CallProcedure records requestTooLarge and renewKey
    // in it for the checks below.
    ScopedCallAttempt running(attempt);
    ControlArgs args{};
    StatusResult result{};
    EXPECT_EQ(CallProcedure(client_, KQCANCEL, (xdrproc_t)xdr_ControlArgs, &args,
                            (xdrproc_t)xdr_StatusResult, &result),
              c.result);
    // Freed on every case so the decoded reply does not leak into the next one.
    xdr::FreeDecoded((xdrproc_t)xdr_StatusResult, &result);
    EXPECT_EQ(server_.Calls().size(), c.sent ? 1u : 0u);
    EXPECT_EQ(attempt.requestTooLarge, c.tooLarge);
    EXPECT_EQ(attempt.renewKey, c.renewKey);
  }
}

}  // namespace
}  // namespace kq::test
