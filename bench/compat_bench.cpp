// Calls converted down to protocol 12 and back beside the same calls at
// protocol 20, interleaved against one loopback server in one run: a change of an
// active link with three actions (its request converted at steps 15/14,
// 14/13 and 13/12) and a get of one (its reply converted at 12/13, 13/14
// and 14/15). The server answers in the layout of the version each call
// arrives with; the conversion's share is the difference between the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "compat/conversion_frame.h"
#include "engine_peer.h"
#include "kq/connections.h"
#include "kqapi.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "server/loopback_server.h"
#include "server/older_layouts.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/engine/call_engine.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/wire_session_view.h"

namespace {

using namespace kq;

wire::WireSessionView *ThreadView() {
  if (SessionContext *session = CurrentSessionUnchecked()) return &session->wire;
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}

using bench::ActiveLinkReply;

struct Peer {
  test::LoopbackServer server;
  Peer() {
    wire::SetWireSessionLookup(ThreadView);
    if (!server.Start()) std::abort();
    test::ServeInOlderLayouts(server, KQSETACTIVELINK);
    test::ServeInOlderLayouts(server, KQGETACTIVELINK, ActiveLinkReply);
  }
};

Peer &TheServer() {
  static Peer *peer = new Peer;
  return *peer;
}

// A session whose server record speaks `version`.
struct Session {
  KQControlStruct control{};
  KQStatusList status{0, nullptr};
  explicit Session(int version) {
    std::strcpy(control.user, "Demo");
    std::strcpy(control.server, "127.0.0.1");
    if (KQInitialization(&control, &status) > 1) std::abort();
    KQSetServerPort(&control, "127.0.0.1", TheServer().server.port(), 0, &status);
    ServerRecord *server =
        GetServerRecord(static_cast<SessionContext *>(control.session), "127.0.0.1");
    if (server == nullptr) std::abort();
    server->mainVersion = version;
    FreeKQStatusList(&status, 0);
  }
  ~Session() {
    KQTermination(&control, &status);
    FreeKQStatusList(&status, 0);
  }
  bool Call(ClientStub stub, void *request, void **reply) {
    ServerCall call;
    call.control = &control;
    call.stub = stub;
    call.timeout = 30;
    call.timeoutMessage = 93;
    call.queue = Queue::kFast;
    call.request = request;
    call.reply = reply;
    call.status = &status;
    CallLockHold hold;
    const bool done = CallServer(call, hold);
    FreeKQStatusList(&status, 0);
    return done;
  }
};

// One call per iteration on each session, timed one after the other, so
// that both versions meet the same machine: the counters give the
// mean round trip at version 20 and at version 12, in microseconds, and
// their ratio.
template <class Call>
void Interleaved(benchmark::State &state, Call &&call) {
  Session newest(20), oldest(12);
  using Clock = std::chrono::steady_clock;
  Clock::duration at20{}, at12{};
  bool odd = false;
  for (auto _ : state) {
    // Each goes first every other time: the second call of a pair meets a
    // server that has just answered the first.
    Session &first = (odd = !odd) ? oldest : newest;
    Session &second = &first == &oldest ? newest : oldest;
    const Clock::time_point start = Clock::now();
    call(first);
    const Clock::time_point middle = Clock::now();
    call(second);
    const Clock::time_point end = Clock::now();
    (&first == &oldest ? at12 : at20) += middle - start;
    (&second == &oldest ? at12 : at20) += end - middle;
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["at20_us"] = std::chrono::duration<double, std::micro>(at20).count() / iterations;
  state.counters["at12_us"] = std::chrono::duration<double, std::micro>(at12).count() / iterations;
  state.counters["ratio"] =
      std::chrono::duration<double>(at12).count() / std::chrono::duration<double>(at20).count();
  TheServer().server.ClearCalls();
}

void ChangeActiveLink(benchmark::State &state) {
  char name[] = "Link", text[] = "notepad";
  KQActiveLinkActionStruct actions[3] = {};
  actions[0].action = 4;
  actions[1].action = 3;
  actions[1].u.process = text;
  actions[2].action = 7;
  SetActiveLinkArgs request{};
  request.name = name;
  request.ifActions = KQActiveLinkActionList{3, actions};
  Interleaved(state, [&](Session &session) {
    void *reply = nullptr;
    if (!session.Call(kqsetactivelink_20, &request, &reply)) state.SkipWithError("call failed");
    xdr::FreeDecoded((xdrproc_t)xdr_StatusResult, reply);
  });
}

void GetActiveLink(benchmark::State &state) {
  char name[] = "Link";
  ObjectNameArgs request{};
  request.name = name;
  Interleaved(state, [&](Session &session) {
    void *reply = nullptr;
    if (!session.Call(kqgetactivelink_20, &request, &reply)) state.SkipWithError("call failed");
    if (static_cast<GetActiveLinkResult *>(reply)->ifActions.numItems != 3)
      state.SkipWithError("actions lost");
    xdr::FreeDecoded((xdrproc_t)xdr_GetActiveLinkResult, reply);
  });
}

// The conversion alone, without a server: the request of a change down the
// argument chain to version 12 (and its copies released, as after a call),
// and a version-12 get reply up the result chain to version 20, each told
// where its chain ends as the call engine tells it.
void ConvertChangeDown(benchmark::State &state) {
  SessionContext session;
  SetCurrentSession(&session);
  char name[] = "Link", text[] = "notepad";
  KQActiveLinkActionStruct actions[3] = {};
  actions[0].action = 4;
  actions[1].action = 3;
  actions[1].u.process = text;
  actions[2].action = 7;
  SetActiveLinkArgs request{};
  request.name = name;
  request.ifActions = KQActiveLinkActionList{3, actions};
  const EngineSeams seams = CurrentEngineSeams();
  for (auto _ : state) {
    CallContext context{kqsetactivelink_20, &session};
    context.lastStep = 12;  // as the engine tells the steps
    void *record = &request;
    for (int32_t step = 19; step >= 12; --step)
      record = seams.convertArguments(step, context, record);
    if (context.currentStub != kqsetactivelink_12) state.SkipWithError("not converted");
    seams.releaseArgumentCopies(context.currentStub, record);
  }
  compat::ReleaseScratchRecords(session);
  SetCurrentSession(nullptr);
}

void ConvertGetUp(benchmark::State &state) {
  SessionContext session;
  SetCurrentSession(&session);
  const EngineSeams seams = CurrentEngineSeams();
  for (auto _ : state) {
    GetActiveLinkResultV12 older{};
    ActiveLinkReply(12, nullptr, &older);
    CallContext context{kqgetactivelink_12, &session};
    context.lastStep = 20;
    void *reply = &older;
    for (int32_t step = 13; step <= 20; ++step) reply = seams.convertResult(step, context, reply);
    if (context.currentStub != kqgetactivelink_20) state.SkipWithError("not converted");
    xdr::FreeDecoded((xdrproc_t)xdr_GetActiveLinkResult, reply);
  }
  SetCurrentSession(nullptr);
}

BENCHMARK(ConvertChangeDown);
BENCHMARK(ConvertGetUp);
BENCHMARK(ChangeActiveLink)->UseRealTime()->MinTime(3.0);
BENCHMARK(GetActiveLink)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
