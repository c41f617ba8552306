// Round trips over loopback, each beside a bare libtirpc client making the
// same call with the same records and filters:
//   cancel  the status-only cancel call through the call engine (CallServer
//           with the generated stub);
//   info    the exported KQGetServerInfo for one item, through the whole
//           call frame (session, control record, engine, reply handed over).
//
// Without arguments it runs as a Google Benchmark with the peer in this
// process. `kq_engine_bench --figures SIDE CALLS` (SIDE one of bare-cancel,
// engine-cancel, bare-info, exported-info) makes exactly CALLS calls of one
// side against the peer of port KQ_BENCH_PORT (bench/engine_peer.cpp) after
// setting up, for engine_figures.sh, which counts the instructions
// (callgrind) and system calls (strace) of one call of each side.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine_peer.h"
#include "kqapi.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/engine/call_engine.h"

namespace {

using namespace kq;

constexpr uint32_t kVersionItem = 4;

// A session on the peer, for the library's sides.
struct Session {
  KQControlStruct control{};
  KQStatusList status{0, nullptr};

  explicit Session(uint16_t port) {
    std::strcpy(control.user, "Demo");
    std::strcpy(control.server, "127.0.0.1");
    if (KQInitialization(&control, &status) > 1) std::abort();
    FreeKQStatusList(&status, 0);
    if (KQSetServerPort(&control, "127.0.0.1", port, 0, &status) != 0) std::abort();
  }
  ~Session() {
    KQTermination(&control, &status);
    FreeKQStatusList(&status, 0);
  }

  bool Cancel() {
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
    const bool done = CallServer(call, hold);
    if (done) KQMergeStatusLists(FindStatusList(kqcancel_20, reply), &status, &status);
    FreeKQStatusList(&status, 0);
    return done;
  }

  bool Info() {
    uint32_t items[] = {kVersionItem};
    KQServerInfoRequestList request{1, items};
    KQServerInfoList result{};
    const int type = KQGetServerInfo(&control, &request, &result, &status);
    FreeKQServerInfoList(&result, 0);
    FreeKQStatusList(&status, 0);
    return type == 0;
  }
};

// A bare libtirpc client of the peer's fast program at version 20, on a
// socket of its own (the library's handles make their calls themselves).
struct Bare {
  static constexpr timeval kCallTimeout{25, 0};
  CLIENT *client = nullptr;
  char user[5] = "Demo";
  char password[1] = "";

  explicit Bare(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      std::abort();
    netbuf remote{sizeof address, sizeof address, &address};
    client = clnt_vc_create(fd, &remote, kFastProgram, 20, 0, 0);
    if (client == nullptr) std::abort();
    clnt_control(client, CLSET_FD_CLOSE, nullptr);
    timeval timeout{30, 0};
    clnt_control(client, CLSET_TIMEOUT, reinterpret_cast<char *>(&timeout));
  }
  ~Bare() { clnt_destroy(client); }

  bool Cancel() {
    ControlArgs args{};
    StatusResult result{};
    const bool done =
        clnt_call(client, KQCANCEL, (xdrproc_t)xdr_ControlArgs, (caddr_t)&args,
                  (xdrproc_t)xdr_StatusResult, (caddr_t)&result, kCallTimeout) == RPC_SUCCESS;
    xdr_free((xdrproc_t)xdr_StatusResult, (char *)&result);
    return done;
  }

  bool Info() {
    uint32_t items[] = {kVersionItem};
    InfoRequestArgs args{};
    args.control.user = user;
    args.control.password = password;
    args.items = KQServerInfoRequestList{1, items};
    ServerInfoResult result{};
    const bool done =
        clnt_call(client, KQGETSERVERINFO, (xdrproc_t)xdr_InfoRequestArgs, (caddr_t)&args,
                  (xdrproc_t)xdr_ServerInfoResult, (caddr_t)&result, kCallTimeout) == RPC_SUCCESS;
    xdr_free((xdrproc_t)xdr_ServerInfoResult, (char *)&result);
    return done;
  }
};

bench::EnginePeer &InProcessPeer() {
  static bench::EnginePeer *peer = [] {
    auto *started = new bench::EnginePeer;
    if (!started->Start()) std::abort();
    return started;
  }();
  return *peer;
}

template <class Side, bool (Side::*call)()>
void RoundTrip(benchmark::State &state) {
  Side side(InProcessPeer().server.port());
  if (!(side.*call)()) state.SkipWithError("first call failed");  // sets up the login
  for (auto _ : state)
    if (!(side.*call)()) state.SkipWithError("call failed");
  InProcessPeer().server.ClearCalls();
}

BENCHMARK(RoundTrip<Bare, &Bare::Cancel>)->Name("BareCancel")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::Cancel>)->Name("EngineCancel")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Bare, &Bare::Info>)->Name("BareServerInfo")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::Info>)
    ->Name("ExportedServerInfo")
    ->UseRealTime()
    ->MinTime(2.0);

// The figures mode: one side, a given number of calls after the set-up (and
// one call that sets up the login).
template <class Side>
int Figures(uint16_t port, bool (Side::*call)(), long calls) {
  Side side(port);
  if (!(side.*call)()) return 1;
  for (long i = 0; i < calls; ++i)
    if (!(side.*call)()) return 1;
  return 0;
}

int RunFigures(const std::string &sideName, long calls) {
  const char *port = std::getenv("KQ_BENCH_PORT");
  if (port == nullptr) return 2;
  const uint16_t number = static_cast<uint16_t>(std::atoi(port));
  wire::SetWireSessionLookup(bench::BenchWireView);
  if (sideName == "bare-cancel") return Figures(number, &Bare::Cancel, calls);
  if (sideName == "engine-cancel") return Figures(number, &Session::Cancel, calls);
  if (sideName == "bare-info") return Figures(number, &Bare::Info, calls);
  if (sideName == "exported-info") return Figures(number, &Session::Info, calls);
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--figures") == 0)
    return RunFigures(argv[2], std::atol(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
