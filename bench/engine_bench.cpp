// Round trips of a status-only call over loopback: through the call engine
// (CallServer with the generated stub) and through a bare libtirpc client
// making the same call with the same records and filters, side by side.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "kq/connections.h"
#include "kqapi.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "server/loopback_server.h"
#include "session/connections/server_records.h"
#include "session/engine/call_engine.h"
#include "session/engine/call_procedure.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/wire_session_view.h"

namespace {

using namespace kq;

wire::WireSessionView *ThreadView() {
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}

struct Peer {
  test::LoopbackServer server;
  Peer() {
    wire::SetWireSessionLookup(ThreadView);
    if (!server.Start()) std::abort();
    server.SetHandler(KQCANCEL, [](const test::ReceivedCall &, std::vector<uint8_t> &out) {
      StatusResult result{};
      return test::EncodeRecord((xdrproc_t)xdr_StatusResult, &result, out) ? SUCCESS : SYSTEM_ERR;
    });
  }
};

Peer &TheServer() {
  static Peer *peer = new Peer;
  return *peer;
}

void EngineRoundTrip(benchmark::State &state) {
  Peer &peer = TheServer();
  KQControlStruct control{};
  std::strcpy(control.user, "Demo");
  std::strcpy(control.server, "127.0.0.1");
  KQStatusList status{0, nullptr};
  if (KQInitialization(&control, &status) > 1) std::abort();
  FreeKQStatusList(&status, 0);
  KQSetServerPort(&control, "127.0.0.1", peer.server.port(), 0, &status);
  for (auto _ : state) {
    ControlArgs args{};
    void *reply = nullptr;
    ServerCall call;
    call.control = &control;
    call.stub = kqcancel_20;
    call.timeout = 30;
    call.timeoutMessage = 93;
    call.queue = Queue::kFast;
    call.request = &args;
    call.reply = &reply;
    call.status = &status;
    CallLockHold hold;
    if (!CallServer(call, hold)) state.SkipWithError("call failed");
    KQMergeStatusLists(&status, FindStatusList(kqcancel_20, reply), &status);
    FreeKQStatusList(&status, 0);
  }
  KQTermination(&control, &status);
  FreeKQStatusList(&status, 0);
  peer.server.ClearCalls();
}

void BareRoundTrip(benchmark::State &state) {
  Peer &peer = TheServer();
  CLIENT *client = rpc::ConnectDirect("127.0.0.1", peer.server.port(), kFastProgram, 20);
  if (client == nullptr) std::abort();
  rpc::SetTimeout(client, 30);
  const timeval timeout{25, 0};
  for (auto _ : state) {
    ControlArgs args{};
    StatusResult result{};
    if (clnt_call(client, KQCANCEL, (xdrproc_t)xdr_ControlArgs, (caddr_t)&args,
                  (xdrproc_t)xdr_StatusResult, (caddr_t)&result, timeout) != RPC_SUCCESS)
      state.SkipWithError("call failed");
    xdr_free((xdrproc_t)xdr_StatusResult, (char *)&result);
  }
  rpc::DestroyClient(client);
  peer.server.ClearCalls();
}

BENCHMARK(BareRoundTrip)->UseRealTime()->MinTime(2.0);
BENCHMARK(EngineRoundTrip)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
