// Fixtures of the connection and call-engine tests: a session whose server
// is the loopback server, reached on its port, and a status-only procedure
// (the cancel call: control record in, control record and status list out)
// that the server answers at every protocol version.
#ifndef KQ_TESTS_SESSION_ENGINE_FIXTURE_H
#define KQ_TESTS_SESSION_ENGINE_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kq/connections.h"
#include "platform/xdr_runtime.h"
#include "server/loopback_server.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/engine/call_engine.h"
#include "session/engine/call_procedure.h"
#include "session/engine/engine_seams.h"
#include "session_fixture.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/wire_session_view.h"

namespace kq::test {

// The result layout of the cancel call at a protocol version.
inline bool EncodeStatusResult(uint32_t version, const KQStatusList &status,
                               std::vector<uint8_t> &bytes) {
  if (version <= 10) {
    StatusResultV7 result{};
    result.status = status;
    return EncodeRecord((xdrproc_t)xdr_StatusResultV7, &result, bytes);
  }
  if (version == 11) {
    StatusResultV11 result{};
    result.status = status;
    return EncodeRecord((xdrproc_t)xdr_StatusResultV11, &result, bytes);
  }
  StatusResult result{};
  result.status = status;
  return EncodeRecord((xdrproc_t)xdr_StatusResult, &result, bytes);
}

// Answers the cancel call with an empty status list, or with `notes`.
inline Handler StatusHandler(std::vector<KQStatusStruct> notes = {}) {
  return [notes](const ReceivedCall &call, std::vector<uint8_t> &results) {
    std::vector<KQStatusStruct> entries = notes;
    KQStatusList status{static_cast<unsigned>(entries.size()),
                        entries.empty() ? nullptr : entries.data()};
    return EncodeStatusResult(call.version, status, results) ? SUCCESS : SYSTEM_ERR;
  };
}

// A stand-in cipher that leaves the bytes as they are: the "encrypted"
// request is the arguments' plain encoding.
inline int PlainEncode(SessionContext &, LoginRecord &, xdrproc_t filter, void *arguments,
                       EncryptedBytes &out) {
  const uint32_t size = xdr::EncodedSize(filter, arguments);
  out.bytes = static_cast<char *>(std::malloc(size));
  out.length = size;
  xdr::MemoryStream stream(out.bytes, size, XDR_ENCODE);
  return filter(stream.get(), arguments) ? 0 : 9009;
}

// Answers the cancel call with an empty status list inside the encrypted
// envelope, as the stand-in cipher codes it.
inline accept_stat EmptyStatusInEnvelope(const ReceivedCall &call, std::vector<uint8_t> &results) {
  std::vector<uint8_t> inner;
  EncodeStatusResult(call.version, KQStatusList{0, nullptr}, inner);
  EncryptedCallResult answer{};
  answer.dataLength = static_cast<uint32_t>(inner.size());
  answer.data = reinterpret_cast<char *>(inner.data());
  return EncodeRecord((xdrproc_t)xdr_EncryptedCallResult, &answer, results) ? SUCCESS : SYSTEM_ERR;
}

// The filters' view of a session: the thread's current session's own view;
// on a thread without one (the loopback server's) a view of the thread's
// own with both character sets UTF-8.
inline wire::WireSessionView *ThreadWireView() {
  if (SessionContext *session = CurrentSessionUnchecked()) return &session->wire;
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}

class EngineTest : public PrivateEnvironment {
 protected:
  void SetUp() override {
    PrivateEnvironment::SetUp();
    previousLookup_ = wire::SetWireSessionLookup(ThreadWireView);
    ASSERT_TRUE(server_.Start(ServerOptionsFor())) << server_.error();
    server_.SetHandler(KQCANCEL, StatusHandler());
    ASSERT_NO_FATAL_FAILURE(OpenLoopbackSession(control_, server_.port(), nullptr, session_));
  }
  void TearDown() override {
    CloseSession(control_);
    server_.Stop();
    wire::SetWireSessionLookup(previousLookup_);
    PrivateEnvironment::TearDown();
  }
  virtual ServerOptions ServerOptionsFor() { return {}; }

  ServerRecord *Server() { return GetServerRecord(session_, "127.0.0.1"); }

  // A call of the stub with the request on the session, its reply into
  // reply_; a time-out is reported as 93.
  ServerCall MakeCall(ClientStub stub, void *request, KQStatusList &status, int32_t timeout = 30,
                      Queue queue = Queue::kFast) {
    ServerCall call;
    call.control = &control_;
    call.stub = stub;
    call.timeout = timeout;
    call.timeoutMessage = 93;
    call.queue = queue;
    call.request = request;
    call.reply = &reply_;
    call.status = &status;
    return call;
  }

  // Runs the cancel call through CallServer with the newest stub.
  bool Cancel(KQStatusList &status, int32_t timeout = 30, Queue queue = Queue::kFast,
              ClientStub stub = kqcancel_20) {
    args_ = ControlArgs{};
    const ServerCall call = MakeCall(stub, &args_, status, timeout, queue);
    CallLockHold hold;
    bool done = CallServer(call, hold);
    if (done && reply_ != nullptr) {
      // Take the reply's statuses over, as an exported call does.
      KQStatusList *replyStatus = FindStatusList(stub, reply_);
      if (replyStatus != nullptr) KQMergeStatusLists(&status, replyStatus, &status);
    }
    return done;
  }

  // The procedure, program and version of every call the server received,
  // read from the raw call records by the independent reader.
  std::vector<uint32_t> Versions() {
    std::vector<uint32_t> versions;
    for (const ReceivedCall &call : server_.Calls()) versions.push_back(call.version);
    return versions;
  }

  wire::WireSessionLookup previousLookup_ = nullptr;
  LoopbackServer server_;
  KQControlStruct control_;
  SessionContext *session_ = nullptr;
  ControlArgs args_{};
  void *reply_ = nullptr;
};

// Puts a seam table in force for one test.
class ScopedEngineSeams {
 public:
  explicit ScopedEngineSeams(const EngineSeams &seams) : previous_(ReplaceEngineSeams(seams)) {}
  ~ScopedEngineSeams() { ReplaceEngineSeams(previous_); }

 private:
  EngineSeams previous_;
};

}  // namespace kq::test

#endif
