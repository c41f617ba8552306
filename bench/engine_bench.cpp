// Round trips over loopback, each beside what bounds it:
//   cancel     the status-only cancel call through the call engine
//              (CallServer with the generated stub), beside a bare libtirpc
//              client making the same call with the same records and filters;
//   info       the exported KQGetServerInfo for one item, through the whole
//              call frame, beside the bare client;
//   get-entry  the exported KQGetEntry of an entry of four values, beside
//              the bare client, and the same call to a server of version 7;
//   get-link, set-link
//              the exported KQGetActiveLink and KQSetActiveLink of an active
//              link of three actions, to servers of version 20 and 7.
//
// Without arguments it runs as a Google Benchmark with the peers in this
// process. Two further modes serve engine_figures.sh, against the peers of
// KQ_BENCH_PORTS ("PORT20 PORT7", bench/engine_peer.cpp) running in a
// process of their own:
//   kq_engine_bench --figures SIDE CALLS
//       exactly CALLS calls of one side after setting up (engine_figures.sh
//       counts their instructions with callgrind and system calls with
//       strace);
//   kq_engine_bench --threads COUNT own|shared CALLS
//       COUNT threads making CALLS entry gets each, every thread on a
//       session of its own or all on one; prints the calls per second and
//       the CPU time per call of the whole process.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine_peer.h"
#include "kqapi.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/engine/call_engine.h"

namespace {

using namespace kq;

constexpr uint32_t kVersionItem = 4;
char kForm[] = "Bench";
char kLink[] = "Link";
char kProcess[] = "notepad";
char kMessage[] = "Saved";

// A session on a peer, for the library's sides.
struct Session {
  KQControlStruct control{};
  KQStatusList status{0, nullptr};
  KQEntryIdType entry = "000000000000001";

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

  // Takes its own status list, so that threads sharing the session do not
  // share one.
  bool GetEntry() {
    KQStatusList own{0, nullptr};
    KQEntryIdList ids{1, &entry};
    KQFieldValueList values{};
    const int type = KQGetEntry(&control, kForm, &ids, nullptr, &values, &own);
    const bool done = type == 0 && values.numItems == 4;
    FreeKQFieldValueList(&values, 0);
    FreeKQStatusList(&own, 0);
    return done;
  }

  bool GetLink() {
    KQActiveLinkActionList ifActions{}, elseActions{};
    char *helpText = nullptr;
    const int type =
        KQGetActiveLink(&control, kLink, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, &ifActions, &elseActions, &helpText, nullptr,
                        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
    const bool done = type == 0 && ifActions.numItems == 3;
    FreeKQActiveLinkActionList(&ifActions, 0);
    FreeKQActiveLinkActionList(&elseActions, 0);
    KQFree(helpText);
    FreeKQStatusList(&status, 0);
    return done;
  }

  bool SetLink() {
    KQActiveLinkActionStruct actions[3] = {};
    actions[0].action = 4;
    actions[0].u.message = KQMessageStruct{0, 10000, kMessage, 0};
    actions[1].action = 3;
    actions[1].u.process = kProcess;
    KQPushFieldsStruct push{};
    std::strcpy(push.field.server, "@");
    std::strcpy(push.field.schema, kForm);
    push.field.dataField.tag = 1;
    push.field.dataField.u.fieldId = 8;
    push.field.firstOption = 1;
    push.field.secondOption = 1;
    push.assign.assignType = 1;
    push.assign.u.value.dataType = KQ_DATA_TYPE_CHAR;
    push.assign.u.value.u.charVal = kProcess;
    actions[2].action = 7;
    actions[2].u.pushFields.pushFieldsList = KQPushFieldsList{1, &push};
    KQActiveLinkActionList ifActions{3, actions};
    const int type =
        KQSetActiveLink(&control, kLink, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, &ifActions, nullptr, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr, &status);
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
  KQEntryIdType entry = "000000000000001";

  explicit Bare(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
      std::abort();
    netbuf remote{sizeof address, sizeof address, &address};
    client = clnt_vc_create(fd, &remote, test::kFastProgram, 20, 0, 0);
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

  bool GetEntry() {
    GetEntryArgs args{};
    args.control.user = user;
    args.control.password = password;
    args.form = kForm;
    args.entryId = KQEntryIdList{1, &entry};
    args.wantValues = 1;
    EntryValuesResult result{};
    const bool done = clnt_call(client, KQGETENTRY, (xdrproc_t)xdr_GetEntryArgs, (caddr_t)&args,
                                (xdrproc_t)xdr_EntryValuesResult, (caddr_t)&result,
                                kCallTimeout) == RPC_SUCCESS &&
                      result.values.numItems == 4;
    xdr_free((xdrproc_t)xdr_EntryValuesResult, (char *)&result);
    return done;
  }
};

struct Peers {
  bench::EnginePeer newest, oldest;
};

Peers &InProcessPeers() {
  static Peers *peers = [] {
    auto *started = new Peers;
    if (!started->newest.Start() || !started->oldest.Start(7)) std::abort();
    return started;
  }();
  return *peers;
}

template <class Side, bool (Side::*call)(), bool kOldest = false>
void RoundTrip(benchmark::State &state) {
  Peers &peers = InProcessPeers();
  Side side((kOldest ? peers.oldest : peers.newest).server.port());
  if (!(side.*call)()) state.SkipWithError("first call failed");  // sets up the login
  for (auto _ : state)
    if (!(side.*call)()) state.SkipWithError("call failed");
  peers.newest.server.ClearCalls();
  peers.oldest.server.ClearCalls();
}

BENCHMARK(RoundTrip<Bare, &Bare::Cancel>)->Name("BareCancel")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::Cancel>)->Name("EngineCancel")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Bare, &Bare::Info>)->Name("BareServerInfo")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::Info>)
    ->Name("ExportedServerInfo")
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(RoundTrip<Bare, &Bare::GetEntry>)->Name("BareGetEntry")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::GetEntry>)->Name("GetEntry")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::GetEntry, true>)
    ->Name("GetEntryAt7")
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::GetLink>)->Name("GetLink")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::GetLink, true>)
    ->Name("GetLinkAt7")
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::SetLink>)->Name("SetLink")->UseRealTime()->MinTime(2.0);
BENCHMARK(RoundTrip<Session, &Session::SetLink, true>)
    ->Name("SetLinkAt7")
    ->UseRealTime()
    ->MinTime(2.0);

// The figures mode: one side, a given number of calls after the set-up (and
// one call that sets up the login and negotiates the version).
template <class Side>
int Figures(uint16_t port, bool (Side::*call)(), long calls) {
  Side side(port);
  if (!(side.*call)()) return 1;
  for (long i = 0; i < calls; ++i)
    if (!(side.*call)()) return 1;
  return 0;
}

struct Ports {
  uint16_t newest = 0, oldest = 0;
};

bool ReadPorts(Ports &ports) {
  const char *text = std::getenv("KQ_BENCH_PORTS");
  if (text == nullptr) return false;
  std::istringstream in(text);
  in >> ports.newest >> ports.oldest;
  return !in.fail();
}

int RunFigures(const std::string &sideName, long calls) {
  Ports ports;
  if (!ReadPorts(ports)) return 2;
  wire::SetWireSessionLookup(bench::BenchWireView);
  struct Row {
    const char *name;
    int (*run)(const Ports &, long);
  };
  static const Row kRows[] = {
      {"bare-cancel", [](const Ports &p, long n) { return Figures(p.newest, &Bare::Cancel, n); }},
      {"engine-cancel",
       [](const Ports &p, long n) { return Figures(p.newest, &Session::Cancel, n); }},
      {"bare-info", [](const Ports &p, long n) { return Figures(p.newest, &Bare::Info, n); }},
      {"exported-info",
       [](const Ports &p, long n) { return Figures(p.newest, &Session::Info, n); }},
      {"bare-get-entry",
       [](const Ports &p, long n) { return Figures(p.newest, &Bare::GetEntry, n); }},
      {"get-entry",
       [](const Ports &p, long n) { return Figures(p.newest, &Session::GetEntry, n); }},
      {"get-entry-7",
       [](const Ports &p, long n) { return Figures(p.oldest, &Session::GetEntry, n); }},
      {"get-link", [](const Ports &p, long n) { return Figures(p.newest, &Session::GetLink, n); }},
      {"get-link-7",
       [](const Ports &p, long n) { return Figures(p.oldest, &Session::GetLink, n); }},
      {"set-link", [](const Ports &p, long n) { return Figures(p.newest, &Session::SetLink, n); }},
      {"set-link-7",
       [](const Ports &p, long n) { return Figures(p.oldest, &Session::SetLink, n); }},
  };
  for (const Row &row : kRows)
    if (sideName == row.name) return row.run(ports, calls);
  return 2;
}

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The threads mode: every thread makes its calls after a first call on its
// session (the login), all starting together.
int RunThreads(int threads, bool shared, long calls) {
  Ports ports;
  if (!ReadPorts(ports) || threads < 1) return 2;
  wire::SetWireSessionLookup(bench::BenchWireView);
  std::vector<std::unique_ptr<Session>> sessions;
  for (int i = 0; i < (shared ? 1 : threads); ++i) {
    sessions.push_back(std::make_unique<Session>(ports.newest));
    if (!sessions.back()->GetEntry()) return 1;
  }
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, failed{false};
  std::vector<std::thread> workers;
  for (int i = 0; i < threads; ++i)
    workers.emplace_back([&, i] {
      Session &session = *sessions[shared ? 0 : i];
      ready.fetch_add(1);
      while (!go.load()) std::this_thread::yield();
      for (long n = 0; n < calls; ++n)
        if (!session.GetEntry()) failed.store(true);
    });
  while (ready.load() != threads) std::this_thread::yield();
  const double cpu = CpuSeconds();
  const auto start = std::chrono::steady_clock::now();
  go.store(true);
  for (std::thread &worker : workers) worker.join();
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double total = static_cast<double>(threads) * static_cast<double>(calls);
  if (total > 0) std::printf("%.0f %.2f\n", total / wall, (CpuSeconds() - cpu) * 1e6 / total);
  return failed.load() ? 1 : 0;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--figures") == 0)
    return RunFigures(argv[2], std::atol(argv[3]));
  if (argc == 5 && std::strcmp(argv[1], "--threads") == 0)
    return RunThreads(std::atoi(argv[2]), std::strcmp(argv[3], "shared") == 0, std::atol(argv[4]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
