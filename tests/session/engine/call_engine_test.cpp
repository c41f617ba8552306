// The call engine against the loopback server: version step-down, the
// failure table, key renewal and encryption switches, the request size
// limit, the API log, the encrypted envelope and closing connections while
// a call runs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <regex>
#include <thread>

#include "engine_fixture.h"
#include "platform/xdr_runtime.h"
#include "session/engine/api_log.h"
#include "session/engine/call_procedure.h"
#include "support/python_runner.h"
#include "support/unanswered_listener.h"

namespace kq::test {
namespace {

// "prog vers proc" of every call record, read by the Python reader of
// record-marked call headers (tests/support/rpc_wire.py).
std::vector<std::string> WireHeaders(const std::vector<ReceivedCall> &calls) {
  std::string script = "import sys\nsys.path.insert(0, '" KQ_TEST_SOURCE_DIR
                       "/support')\n"
                       "import rpc_wire\n";
  for (const ReceivedCall &call : calls)
    script += "h, _ = rpc_wire.parse_call(bytes.fromhex('" +
              ToHex(call.record.data(), call.record.size()) +
              "'))\nprint(h['prog'], h['vers'], h['proc'])\n";
  std::string output;
  EXPECT_EQ(RunPython(KQ_PYTHON, script, output), 0) << output;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(output.substr(start, end - start));
  return lines;
}

std::string Appended(const KQStatusList &status, unsigned i = 0) {
  return status.items[i].appendedText != nullptr ? status.items[i].appendedText : "";
}

using CallEngineTest = EngineTest;

// Clears the server's faults and calls and scripts the faults of a case.
void Rescript(LoopbackServer &server, const std::vector<Fault> &faults) {
  server.ClearFaults();
  server.ClearCalls();
  for (const Fault &fault : faults) server.ScriptFault(fault);
}

TEST_F(CallEngineTest, SuccessOnTheFastProgramWithTheTimeoutInTheRequest) {
  OwnedStatus status;
  ASSERT_TRUE(Cancel(status, 41));
  EXPECT_EQ(status.numItems, 0u);
  EXPECT_EQ(WireHeaders(server_.Calls()), std::vector<std::string>{"390620 20 81"});
  ControlArgs received{};
  ASSERT_TRUE(DecodeRecord(server_.Calls()[0].arguments, (xdrproc_t)xdr_ControlArgs, &received));
  EXPECT_EQ(received.control.timeout, 41u);
  xdr::FreeDecoded((xdrproc_t)xdr_ControlArgs, &received);
  // The administration queue goes to the administration program.
  server_.ClearCalls();
  Server()->mainClient.Close();
  ASSERT_TRUE(Cancel(status, 41, Queue::kAdmin));
  EXPECT_EQ(WireHeaders(server_.Calls()), std::vector<std::string>{"390600 20 81"});
}

class OldServerTest : public EngineTest {
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.highest_version = 12;
    return options;
  }
};

TEST_F(OldServerTest, StepsDownToTheServersVersionAndStaysThere) {
  OwnedStatus status;
  ASSERT_TRUE(Cancel(status));
  EXPECT_EQ(status.numItems, 0u);
  std::vector<uint32_t> expected;
  for (uint32_t version = 20; version >= 12; --version) expected.push_back(version);
  EXPECT_EQ(Versions(), expected);
  EXPECT_EQ(Server()->mainVersion, 12);
  server_.ClearCalls();
  ASSERT_TRUE(Cancel(status));
  EXPECT_EQ(Versions(), std::vector<uint32_t>{12});
}

// A server of version 10 reads the control record of versions 7 to 10: the
// call steps down to it and goes out there.
class VersionTenTest : public EngineTest {
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.highest_version = 10;
    return options;
  }
};

TEST_F(VersionTenTest, StepsDownToVersionTenAndIsSentThere) {
  OwnedStatus status;
  EXPECT_TRUE(Cancel(status));
  std::vector<uint32_t> versions;
  for (uint32_t version = 20; version >= 10; --version) versions.push_back(version);
  EXPECT_EQ(Versions(), versions);
}

// A server of version 7 lacks the several-forms call: once the engine has
// stepped down to 7, the call is refused before anything is sent.
class EntryToVersionSevenTest : public EngineTest {
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.highest_version = 7;
    return options;
  }
};

TEST_F(EntryToVersionSevenTest, ProceduresVersionSevenLacksAreNotSent) {
  OwnedStatus status;
  GetMultipleSchemasArgs request{};
  const ServerCall call = MakeCall(kqgetmultipleschemas_20, &request, status);
  CallLockHold hold;
  EXPECT_FALSE(CallServer(call, hold));
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 288}}));
  std::vector<uint32_t> refused;
  for (uint32_t version = 20; version >= 8; --version) refused.push_back(version);
  EXPECT_EQ(Versions(), refused);
}

// Through the port mapper: the server registers a private program for
// versions 7 to 12 only.
class PortMapperTest : public EngineTest {
 protected:
  static constexpr uint32_t kProgram = 390651;
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.programs = {kProgram};
    options.highest_version = 12;
    options.register_with_rpcbind = true;
    return options;
  }
};

TEST_F(PortMapperTest, StepsDownToTheRegisteredVersion) {
  OwnedStatus portStatus;
  ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", 0, kProgram, &portStatus), 0);
  OwnedStatus status;
  ASSERT_TRUE(Cancel(status));
  EXPECT_EQ(status.numItems, 0u);
  // The port mapper answers for the program whatever the version, so the
  // server itself refuses the newer versions.
  EXPECT_EQ(WireHeaders(server_.Calls()).back(), "390651 12 81");
  EXPECT_EQ(Server()->mainVersion, 12);
  Server()->mainClient.Close();
  server_.ClearCalls();
  OwnedStatus again;
  ASSERT_TRUE(Cancel(again));
  EXPECT_EQ(Versions(), std::vector<uint32_t>{12});
}

TEST_F(PortMapperTest, UnregisteredProgramGivesOne90WithTheRuntimesText) {
  OwnedStatus portStatus;
  ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1", 0, kProgram + 1, &portStatus), 0);
  OwnedStatus status;
  EXPECT_FALSE(Cancel(status));
  ASSERT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 90}}));
  const std::string text = Appended(status);
  EXPECT_EQ(text.rfind("127.0.0.1 (390652) : RPC: ", 0), 0u) << text;
  EXPECT_EQ(Server()->mainVersion, 20);
  EXPECT_TRUE(server_.Calls().empty());
}

// Adapters that only swap the stub for the same procedure's stub of the
// next version and record the steps they were asked for.
std::vector<int> argumentSteps, resultSteps;
int refuseAtStep = 0, loseReplyAtStep = 0, keepLayoutAtStep = 0;
void *SwapArguments(int32_t version, CallContext &context, void *request) {
  argumentSteps.push_back(version);
  if (version == refuseAtStep) {
    context.conversionError = 288;  // not supported by the server
    context.currentStub = ConversionErrorStub;
    return request;
  }
  const StubInfo *info = FindStubInfo(context.currentStub);
  if (info != nullptr) context.currentStub = FindStubByProcedure(info->procedure, version)->stub;
  return request;
}
void *SwapResult(int32_t version, CallContext &context, void *reply) {
  resultSteps.push_back(version);
  const StubInfo *info = FindStubInfo(context.currentStub);
  if (info != nullptr) context.currentStub = FindStubByProcedure(info->procedure, version)->stub;
  if (version == keepLayoutAtStep) context.keptLayout = info;
  return version == loseReplyAtStep ? nullptr : reply;
}

class AdapterEngineTest : public EngineTest {
 protected:
  // The cancel call with the adapters above: an all-zero request serves
  // every layout (control record only).
  bool CancelThroughAdapters(KQStatusList &status) {
    argumentSteps.clear();
    resultSteps.clear();
    union {
      ControlArgs current;
      ControlArgsV11 eleven;
      ControlArgsV7 old;
    } request;
    std::memset(&request, 0, sizeof request);
    ServerCall call = MakeCall(kqcancel_20, &request, status);
    call.replyLayout = &keptLayout_;
    CallLockHold hold;
    const bool done = CallServer(call, hold);
    // The adapters carried the reply up unchanged: it is in the layout of
    // the version it was received in.
    if (reply_ != nullptr)
      xdr::FreeDecoded(
          Server()->mainVersion <= 10 ? (xdrproc_t)xdr_StatusResultV7 : (xdrproc_t)xdr_StatusResult,
          reply_);
    return done;
  }

  const StubInfo *keptLayout_ = nullptr;
};

class VersionNineTest : public AdapterEngineTest {
 protected:
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.highest_version = 9;
    return options;
  }
};

TEST_F(VersionNineTest, RequestStepsDownAndReplyStepsUp) {
  EngineSeams seams = DefaultEngineSeams();
  seams.convertArguments = SwapArguments;
  seams.convertResult = SwapResult;
  ScopedEngineSeams scoped(seams);
  refuseAtStep = loseReplyAtStep = 0;
  OwnedStatus first;
  ASSERT_TRUE(CancelThroughAdapters(first));  // steps down from 20 to 9 first
  Server()->mainClient.Close();
  server_.ClearCalls();

  OwnedStatus status;
  ASSERT_TRUE(CancelThroughAdapters(status));
  EXPECT_EQ(argumentSteps, (std::vector<int>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9}));
  EXPECT_EQ(resultSteps, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(WireHeaders(server_.Calls()), std::vector<std::string>{"390620 9 81"});

  EXPECT_EQ(keptLayout_, nullptr);

  // A reply the step to 10 keeps in its layout skips the step to 11, and the
  // caller learns of it.
  keepLayoutAtStep = 10;
  OwnedStatus skipped;
  ASSERT_TRUE(CancelThroughAdapters(skipped));
  EXPECT_EQ(resultSteps, (std::vector<int>{10, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  ASSERT_NE(keptLayout_, nullptr);
  EXPECT_EQ(keptLayout_->stub, kqcancel_9);
  keepLayoutAtStep = 0;

  // The mark belongs to that reply alone.
  OwnedStatus next;
  ASSERT_TRUE(CancelThroughAdapters(next));
  EXPECT_EQ(resultSteps, (std::vector<int>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
  EXPECT_EQ(keptLayout_, nullptr);

  struct Case {
    int refuse, lose, message;
    size_t calls;
  };
  for (const Case &c : {Case{14, 0, 288, 0}, Case{0, 15, 154, 1}}) {
    refuseAtStep = c.refuse;
    loseReplyAtStep = c.lose;
    server_.ClearCalls();
    OwnedStatus refused;
    EXPECT_FALSE(CancelThroughAdapters(refused));
    EXPECT_EQ(Entries(refused), (std::vector<std::pair<unsigned, int>>{{2, c.message}}));
    EXPECT_EQ(server_.Calls().size(), c.calls);
  }
  refuseAtStep = loseReplyAtStep = 0;
}

// A server of version 9 behind a session that last spoke version 10 to it:
// the call is refused at 10, steps down, and its reply at 9 is lost. The
// repeat starts from the caller's own request, so the client string reaches
// the server as the first attempt at 9 sent it, however often its wrapping
// is taken off.
class StepDownThenRepeatTest : public EngineTest {
  ServerOptions ServerOptionsFor() override {
    ServerOptions options;
    options.highest_version = 9;
    return options;
  }
};

TEST_F(StepDownThenRepeatTest, TheRepeatCarriesTheAuthenticationTextUnchanged) {
  for (const std::string authentication : {"CORP:unit", "7:x"}) {
    SCOPED_TRACE(authentication);
    Server()->mainVersion = 10;
    Server()->mainClient.Close();
    Rescript(server_,
             {{FaultKind::VersionMismatch, KQCANCEL, 1}, {FaultKind::DropConnection, KQCANCEL, 1}});
    std::string wrapped =
        std::to_string(authentication.size()) + ":" + authentication + ":127.0.0.1";
    std::vector<unsigned char> bytes(wrapped.begin(), wrapped.end());
    bytes.push_back('\0');
    ControlArgs request{};
    request.control.clientString.numItems = static_cast<unsigned>(bytes.size());
    request.control.clientString.bytes = bytes.data();
    OwnedStatus status;
    const ServerCall call = MakeCall(kqcancel_20, &request, status);
    {
      CallLockHold hold;
      ASSERT_TRUE(CallServer(call, hold));
      xdr::FreeDecoded((xdrproc_t)xdr_StatusResultV7, reply_);
    }
    EXPECT_EQ(status.numItems, 0u);
    EXPECT_EQ(Versions(), (std::vector<uint32_t>{10, 9, 9}));
    // The caller's record is as it gave it.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end() - 1), wrapped);
    std::vector<unsigned char> expected(bytes.size(), 0);
    std::copy(authentication.begin(), authentication.end(), expected.begin());
    for (const ReceivedCall &received : server_.Calls()) {
      if (received.version != 9) continue;
      ControlArgsV7 sent{};
      ASSERT_TRUE(DecodeRecord(received.arguments, (xdrproc_t)xdr_ControlArgsV7, &sent));
      const KQByteList &client = sent.control.clientString;
      EXPECT_EQ(std::vector<unsigned char>(client.bytes, client.bytes + client.numItems), expected);
      xdr::FreeDecoded((xdrproc_t)xdr_ControlArgsV7, &sent);
    }
  }
}

TEST_F(AdapterEngineTest, EveryVersionRefusedGivesOne90AndVersion20Again) {
  // Adapters for every step, so that the request goes out at every version
  // (the built ones refuse to send the cancel call's version-11 control
  // record to an older server).
  EngineSeams seams = DefaultEngineSeams();
  seams.convertArguments = SwapArguments;
  seams.convertResult = SwapResult;
  ScopedEngineSeams scoped(seams);
  refuseAtStep = loseReplyAtStep = 0;
  for (FaultKind kind : {FaultKind::VersionMismatch, FaultKind::ProgramUnavailable}) {
    server_.ClearCalls();
    server_.ScriptFault({kind, KQCANCEL, 14});
    OwnedStatus status;
    EXPECT_FALSE(CancelThroughAdapters(status));
    ASSERT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 90}}));
    EXPECT_EQ(Appended(status), "127.0.0.1");
    EXPECT_EQ(server_.Calls().size(), 14u);
    EXPECT_EQ(Server()->mainVersion, 20);
  }
}

TEST_F(CallEngineTest, FailuresAndRepeats) {
  struct Case {
    const char *name;
    std::vector<Fault> faults;
    int32_t timeout;
    bool done;
    std::vector<std::pair<unsigned, int>> statuses;
    size_t calls;
  };
  const std::vector<Case> cases = {
      {"receive error once", {{FaultKind::DropConnection, KQCANCEL, 1}}, 30, true, {}, 2},
      {"receive error twice", {{FaultKind::DropConnection, KQCANCEL, 2}}, 30, false, {{2, 91}}, 2},
      {"garbage twice", {{FaultKind::GarbageReply, KQCANCEL, 2}}, 30, false, {{2, 91}}, 2},
      {"truncated reply once", {{FaultKind::TruncatedReply, KQCANCEL, 1}}, 30, true, {}, 2},
      {"garbage, then a truncated reply",
       {{FaultKind::GarbageReply, KQCANCEL, 1}, {FaultKind::TruncatedReply, KQCANCEL, 1}},
       30,
       false,
       {{2, 91}},
       2},
      {"timed out", {{FaultKind::Delay, KQCANCEL, 1, AUTH_OK, 2500}}, 1, false, {{2, 93}}, 1},
      {"bad credentials twice",
       {{FaultKind::AuthError, KQCANCEL, 2, AUTH_BADCRED}},
       30,
       false,
       {{2, 9002}},
       2},
      {"too weak without the provider library",
       {{FaultKind::AuthError, KQCANCEL, 1, AUTH_TOOWEAK}},
       30,
       false,
       {{2, 9010}, {2, 9001}},
       1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rescript(server_, c.faults);
    OwnedStatus status;
    EXPECT_EQ(Cancel(status, c.timeout), c.done);
    EXPECT_EQ(Entries(status), c.statuses);
    if (c.statuses.size() == 1 && c.statuses[0].second == 93) {
      EXPECT_EQ(Appended(status), "127.0.0.1");
    }
    EXPECT_EQ(server_.Calls().size(), c.calls);
    EXPECT_TRUE(Server()->mainClient.Empty() || c.done);
  }
}

// The call's time-out is a deadline for the whole call: connecting, a reply
// that comes a byte at a time or never ends, and the repeat after a failed
// attempt all end when it has passed.
TEST_F(CallEngineTest, TimeoutsAreDeadlinesOfTheWholeCall) {
  UnansweredListener silent;
  ASSERT_TRUE(silent.Start()) << silent.error();
  struct Case {
    const char *name;
    std::vector<Fault> faults;
    bool never_accepted;
    int32_t timeout;
    std::vector<std::pair<unsigned, int>> statuses;
    size_t calls;
    double most_seconds;
  };
  const std::vector<Case> cases = {
      {"connection never accepted", {}, true, 1, {{2, 93}}, 0, 2.5},
      {"32-byte reply at 100 ms a byte",
       {{FaultKind::SlowReply, KQCANCEL, 1, AUTH_OK, 100}},
       false,
       1,
       {{2, 93}},
       1,
       2.5},
      {"endless reply",
       {{FaultKind::EndlessReply, KQCANCEL, 1, AUTH_OK, 50}},
       false,
       1,
       {{2, 93}},
       1,
       2.5},
      // Without one deadline the repeat would have the whole time-out again.
      {"a repeat after a failure late in the time-out",
       {{FaultKind::DropConnection, KQCANCEL, 1, AUTH_OK, 1500},
        {FaultKind::EndlessReply, KQCANCEL, 1, AUTH_OK, 50}},
       false,
       2,
       {{2, 91}},
       2,
       3.2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Rescript(server_, c.faults);
    OwnedStatus portStatus;
    ASSERT_EQ(KQSetServerPort(&control_, "127.0.0.1",
                              c.never_accepted ? silent.port() : server_.port(), 0, &portStatus),
              0);
    OwnedStatus status;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Cancel(status, c.timeout));
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Entries(status), c.statuses);
    if (c.statuses[0].second == 93) {
      EXPECT_EQ(Appended(status), "127.0.0.1");
    } else {
      EXPECT_EQ(Appended(status), "RPC: Timed out");
    }
    EXPECT_EQ(server_.Calls().size(), c.calls);
    EXPECT_GE(took.count(), c.timeout - 0.1);
    EXPECT_LT(took.count(), c.most_seconds);
  }
}

// Counts key renewals and can put a key in place.
int renewals = 0;
bool renewalInstallsKey = false;
int CountingRenewal(KQControlStruct *, LoginRecord *login, const CallLockHeld &, KQStatusList *) {
  ++renewals;
  if (renewalInstallsKey && login != nullptr) {
    login->serverKey.keyMaterial = static_cast<uint8_t *>(std::malloc(1));
    login->serverKey.keyLength = 1;
  }
  return 0;
}
bool ProviderLoaded() {
  return true;
}

TEST_F(CallEngineTest, RejectedCredentialsRenewTheKeyOnce) {
  EngineSeams seams = DefaultEngineSeams();
  seams.establishSessionKey = CountingRenewal;
  ScopedEngineSeams scoped(seams);
  renewals = 0;
  renewalInstallsKey = false;
  server_.ScriptFault({FaultKind::AuthError, KQCANCEL, 2, AUTH_REJECTEDCRED});
  OwnedStatus status;
  EXPECT_FALSE(Cancel(status));
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 9002}}));
  EXPECT_EQ(server_.Calls().size(), 2u);

  // Once renewed, the repeat goes through.
  server_.ClearCalls();
  server_.ScriptFault({FaultKind::AuthError, KQCANCEL, 1, AUTH_REJECTEDCRED});
  OwnedStatus second;
  EXPECT_TRUE(Cancel(second));
  EXPECT_EQ(renewals, 2);
  EXPECT_EQ(second.numItems, 0u);
}

// What a request's conversion made for a call is released when the call
// ends, failed or not, once: a copy holding a password part rewritten for
// an older server does not wait for the next call.
std::vector<void *> releasedRequests;
void NoteReleasedRequest(ClientStub, void *request) {
  releasedRequests.push_back(request);
}

TEST_F(CallEngineTest, TheSentRequestIsReleasedOnceWhateverTheOutcome) {
  EngineSeams seams = DefaultEngineSeams();
  seams.releaseArgumentCopies = NoteReleasedRequest;
  ScopedEngineSeams scoped(seams);
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "failed" : "answered");
    releasedRequests.clear();
    if (fails) server_.ScriptFault({FaultKind::DropConnection, KQCANCEL, 2});
    OwnedStatus status;
    EXPECT_EQ(Cancel(status), !fails);
    EXPECT_EQ(releasedRequests, std::vector<void *>{&args_});
  }
}

// The encrypted path with a stand-in cipher that leaves the bytes as they
// are (PlainEncode): the request travels in the envelope under procedure +
// 32768.
int PlainDecode(SessionContext &, LoginRecord &, xdrproc_t filter, void *result,
                EncryptedBytes &reply) {
  xdr::MemoryStream stream(reply.bytes, reply.length, XDR_DECODE);
  return filter(stream.get(), result) ? 0 : 1;
}

// Answers the cancel call in the envelope, as the stand-in cipher codes it.
accept_stat EnvelopeAnswer(const ReceivedCall &call, std::vector<uint8_t> &results) {
  EncryptedCallArgs envelope{};
  const bool decoded = DecodeRecord(call.arguments, (xdrproc_t)xdr_EncryptedCallArgs, &envelope);
  const int32_t number = envelope.exchangeNumber;
  xdr::FreeDecoded((xdrproc_t)xdr_EncryptedCallArgs, &envelope);
  if (!decoded || number != 4711) return GARBAGE_ARGS;
  return EmptyStatusInEnvelope(call, results);
}

class EncryptedEngineTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    login_ = AddLoginRecord(session_, control_, 1);
    ASSERT_NE(login_, nullptr);
    session_->currentLogin[1] = login_;
    login_->encrypt = 1;
    login_->exchangeNumber = 4711;
    server_.SetHandler(KQCANCEL | kEncryptedProcedureBit, EnvelopeAnswer);
    seams_ = DefaultEngineSeams();
    seams_.encodeEncryptedRequest = PlainEncode;
    seams_.decodeEncryptedReply = PlainDecode;
    seams_.establishSessionKey = CountingRenewal;
    renewals = 0;
    renewalInstallsKey = true;
  }
  void GiveKey() {
    login_->serverKey.keyMaterial = static_cast<uint8_t *>(std::malloc(1));
    login_->serverKey.keyLength = 1;
  }
  std::vector<uint32_t> Procedures() {
    std::vector<uint32_t> procedures;
    for (const ReceivedCall &call : server_.Calls()) procedures.push_back(call.procedure);
    return procedures;
  }
  LoginRecord *login_ = nullptr;
  EngineSeams seams_{};
};

TEST_F(EncryptedEngineTest, EncryptionSwitchesAndTheirRepeat) {
  seams_.providerLibraryLoaded = ProviderLoaded;
  ScopedEngineSeams scoped(seams_);
  GiveKey();
  const uint32_t encrypted = KQCANCEL | kEncryptedProcedureBit;

  // Reason 1 switches the login to the clear and repeats once.
  server_.ScriptFault({FaultKind::AuthError, kAnyProcedure, 1, AUTH_BADCRED});
  OwnedStatus status;
  EXPECT_TRUE(Cancel(status));
  EXPECT_EQ(status.numItems, 0u);
  EXPECT_EQ(login_->encrypt, 0);
  EXPECT_EQ(Procedures(), (std::vector<uint32_t>{encrypted, KQCANCEL}));

  // Reason 5 switches it back when the provider library is loaded.
  server_.ClearCalls();
  server_.ScriptFault({FaultKind::AuthError, kAnyProcedure, 1, AUTH_TOOWEAK});
  OwnedStatus back;
  EXPECT_TRUE(Cancel(back));
  EXPECT_EQ(login_->encrypt, 1);
  EXPECT_EQ(Procedures(), (std::vector<uint32_t>{KQCANCEL, encrypted}));

  // Reason 1 or 5 on the repeat: 9002, no third attempt.
  for (auto [first, second] :
       {std::pair{AUTH_BADCRED, AUTH_TOOWEAK}, std::pair{AUTH_TOOWEAK, AUTH_BADCRED}}) {
    server_.ClearCalls();
    server_.ScriptFault({FaultKind::AuthError, kAnyProcedure, 1, first});
    server_.ScriptFault({FaultKind::AuthError, kAnyProcedure, 1, second});
    OwnedStatus repeat;
    EXPECT_FALSE(Cancel(repeat));
    EXPECT_EQ(Entries(repeat), (std::vector<std::pair<unsigned, int>>{{2, 9002}}));
    EXPECT_EQ(server_.Calls().size(), 2u);
  }
  EXPECT_EQ(renewals, 0);
}

TEST_F(CallEngineTest, RequestSizeLimitIsInclusive) {
  ControlArgs probe{};
  const uint32_t size = xdr::EncodedSize((xdrproc_t)xdr_ControlArgs, &probe);
  ASSERT_GT(size, 0u);
  ServerInfoRecord *info = AddServerInfo(session_, "127.0.0.1");
  ASSERT_NE(info, nullptr);

  info->requestSizeLimit = static_cast<int32_t>(size);
  OwnedStatus status;
  EXPECT_TRUE(Cancel(status));
  EXPECT_EQ(server_.Calls().size(), 1u);

  server_.ClearCalls();
  info->requestSizeLimit = static_cast<int32_t>(size - 1);
  OwnedStatus refused;
  EXPECT_FALSE(Cancel(refused));
  EXPECT_EQ(Entries(refused), (std::vector<std::pair<unsigned, int>>{{2, 9008}}));
  EXPECT_TRUE(server_.Calls().empty());
}

TEST_F(CallEngineTest, ApiLogLinesAndServerNotes) {
  char noteText[] = "server says hello\n";
  KQStatusStruct note{0, 8914, noteText, nullptr};
  KQStatusStruct other{0, 100, const_cast<char *>("other"), nullptr};
  server_.SetHandler(KQCANCEL, StatusHandler({other, note}));
  std::FILE *log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  session_->logTypeMask = 0x02;
  session_->logOptions = 0x01;
  session_->logStream = log;

  OwnedStatus status;
  ASSERT_TRUE(Cancel(status));
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{0, 100}}));
  session_->logOptions = 0x01 | 0x02;
  OwnedStatus kept;
  ASSERT_TRUE(Cancel(kept));
  EXPECT_EQ(Entries(kept), (std::vector<std::pair<unsigned, int>>{{0, 100}, {0, 8914}}));
  session_->logStream = nullptr;

  std::rewind(log);
  std::string written;
  char buffer[512];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, log)) > 0;)
    written.append(buffer, got);
  std::fclose(log);
  const std::string line = R"(<CLAT> /\* \w{3} \w{3} \d{2} \d{4} \d{2}:\d{2}:\d{2}\.\d{4} \*/)";
  const std::regex expected(line + R"(\+API call\n)" + "server says hello\n" + line +
                            R"(-API call\n)" + line + R"(\+API call\n)" + "server says hello\n" +
                            line + R"(-API call\n)");
  EXPECT_TRUE(std::regex_match(written, expected)) << written;
}

TEST(ApiLogLine, DateMatchesPythonsLocalTime) {
  char line[kApiLogLineSize];
  FormatApiLogLine(line, sizeof line, 1700000000, 123456, "text");
  std::string output;
  ASSERT_EQ(RunPython(KQ_PYTHON,
                      "import time\nprint('<CLAT> /* %s.1234 */text' % time.strftime("
                      "'%a %b %d %Y %H:%M:%S', time.localtime(1700000000)))\n",
                      output),
            0);
  EXPECT_EQ(line, output);
}

// A stub that is not in the generated table: the engine knows nothing of
// its record, so it must leave the request alone.
void *UnlistedStub(void *arguments, CLIENT *client) {
  return kqcancel_20(arguments, client);
}

TEST_F(CallEngineTest, TimeoutWrittenOnlyIntoRecordsWithAControlRecord) {
  OwnedStatus status;
  args_ = ControlArgs{};
  ServerCall call;
  call.control = &control_;
  call.stub = UnlistedStub;
  call.timeout = 77;
  call.timeoutMessage = 92;
  call.queue = Queue::kFast;
  ControlArgs request{};
  request.control.timeout = 5;
  call.request = &request;
  call.reply = &reply_;
  call.status = &status;
  {
    CallLockHold hold;
    ASSERT_TRUE(CallServer(call, hold));
  }
  EXPECT_EQ(request.control.timeout, 5u);
  ControlArgs received{};
  ASSERT_TRUE(DecodeRecord(server_.Calls()[0].arguments, (xdrproc_t)xdr_ControlArgs, &received));
  EXPECT_EQ(received.control.timeout, 5u);
  xdr::FreeDecoded((xdrproc_t)xdr_ControlArgs, &received);
  // Nor does it release the reply's control texts: the caller does.
  xdr::FreeDecoded((xdrproc_t)xdr_StatusResult, reply_);
}

TEST_F(CallEngineTest, NoSessionNoCall) {
  KQControlStruct stranger{};
  std::strcpy(stranger.server, "127.0.0.1");
  OwnedStatus status;
  ServerCall call;
  call.control = &stranger;
  call.stub = kqcancel_20;
  call.request = &args_;
  call.reply = &reply_;
  call.status = &status;
  CallLockHold hold;
  EXPECT_FALSE(CallServer(call, hold));
  EXPECT_EQ(Entries(status), (std::vector<std::pair<unsigned, int>>{{2, 161}}));
  EXPECT_TRUE(server_.Calls().empty());
}

// The stub runs on the thread of a second call while the first caller still
// holds the reply: the hold keeps the second call out until it is released.
TEST_F(CallEngineTest, ReplyProtectedUntilTheCallerReleasesTheHold) {
  OwnedStatus status;
  const ServerCall call = MakeCall(kqcancel_20, &args_, status);
  auto hold = std::make_unique<CallLockHold>();
  ASSERT_TRUE(CallServer(call, *hold));
  std::atomic<bool> secondDone{false};
  std::thread second([&] {
    KQControlStruct copy = control_;
    OwnedStatus secondStatus;
    ControlArgs secondArgs{};
    void *secondReply = nullptr;
    ServerCall other = call;
    other.control = &copy;
    other.request = &secondArgs;
    other.reply = &secondReply;
    other.status = &secondStatus;
    CallLockHold secondHold;
    CallServer(other, secondHold);
    secondDone = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(secondDone.load());
  EXPECT_EQ(server_.Calls().size(), 1u);
  hold.reset();
  second.join();
  EXPECT_EQ(server_.Calls().size(), 2u);
}

TEST_F(CallEngineTest, ClosingConnectionsDuringADelayedCall) {
  server_.ScriptFault({FaultKind::Delay, KQCANCEL, 1, AUTH_OK, 3000});
  OwnedStatus status;
  bool done = true;
  const auto start = std::chrono::steady_clock::now();
  std::thread caller([&] { done = Cancel(status, 20); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  OwnedStatus closeStatus;
  EXPECT_EQ(KQCloseNetworkConnections(&control_, &closeStatus), 0);
  caller.join();
  EXPECT_FALSE(done);
  ASSERT_EQ(status.numItems, 1u);
  EXPECT_EQ(status.items[0].messageType, 2u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
  // The next call opens a new connection.
  OwnedStatus next;
  server_.ClearFaults();
  EXPECT_TRUE(Cancel(next));
}

TEST_F(EncryptedEngineTest, KeyMissingRenewsThenSendsTheEnvelope) {
  ScopedEngineSeams scoped(seams_);
  // No key yet: nothing is sent, the key is renewed and the call repeated.
  OwnedStatus status;
  ASSERT_TRUE(Cancel(status));
  EXPECT_EQ(renewals, 1);
  EXPECT_EQ(status.numItems, 0u);
  EXPECT_EQ(WireHeaders(server_.Calls()), std::vector<std::string>{"390620 20 32849"});
  // A renewal that brings no key ends with 9002 after one repeat.
  ReleaseSessionKeys(*login_);
  renewalInstallsKey = false;
  server_.ClearCalls();
  OwnedStatus again;
  EXPECT_FALSE(Cancel(again));
  EXPECT_EQ(Entries(again), (std::vector<std::pair<unsigned, int>>{{2, 9002}}));
  EXPECT_TRUE(server_.Calls().empty());
}

}  // namespace
}  // namespace kq::test
