// What recording costs a call: a local call through the call frame
// (KQCloseNetworkConnections) and a server call over loopback
// (KQGetServerInfo against the first-contact server), each with recording
// off and with recording on (into files of a scratch folder: recording files
// must be regular files). With recording off the frame
// tests one byte of the session, so the "Off" figures are the cost of a
// call without recording.
//
// `kq_recording_bench --figures SIDE CALLS` (SIDE local-off, local-on,
// server-off or server-on) makes CALLS calls after the set-up and exits:
// callgrind collecting in OneLocalCall or OneServerCall alone gives the
// instructions of one call.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "kqapi.h"
#include "platform/xdr_runtime.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "session/core/session_context.h"
#include "wire/wire_filters.h"

namespace {

using namespace kq;

struct Fixture {
  test::LoopbackServer loopback;
  std::unique_ptr<test::FirstContactServer> server;
  KQControlStruct control{};
  std::string folder;

  explicit Fixture(bool record) {
    unsetenv("KQAPILOGGING");
    if (!loopback.Start(test::ServerOptions{})) std::abort();
    server = std::make_unique<test::FirstContactServer>(loopback, test::ServerPlay{});
    std::strcpy(control.user, "Demo");
    std::strcpy(control.password, "pw");
    std::strcpy(control.server, "127.0.0.1");
    KQStatusList status{0, nullptr};
    if (KQInitialization(&control, &status) >= 2) std::abort();
    auto *session = static_cast<SessionContext *>(control.session);
    session->tcpPort = 0;
    session->fixedProgram = 0;
    KQSetServerPort(&control, "127.0.0.1", loopback.port(), 0, &status);
    if (record) StartRecording(&status);
    FreeKQStatusList(&status, 0);
  }
  ~Fixture() {
    KQStatusList status{0, nullptr};
    KQTermination(&control, &status);
    FreeKQStatusList(&status, 0);
    loopback.Stop();
    if (!folder.empty()) {
      unlink((folder + "/calls.txt").c_str());
      unlink((folder + "/results.txt").c_str());
      rmdir(folder.c_str());
    }
  }

  void StartRecording(KQStatusList *status) {
    char pattern[] = "/tmp/kq_recording_bench.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    folder = pattern;
    if (KQStartRecording(&control, (folder + "/calls.txt").c_str(),
                         (folder + "/results.txt").c_str(), status) != 0)
      std::abort();
  }
};

[[gnu::noinline]] int OneLocalCall(Fixture &fixture) {
  KQStatusList status{0, nullptr};
  const int result = KQCloseNetworkConnections(&fixture.control, &status);
  FreeKQStatusList(&status, 0);
  return result;
}

[[gnu::noinline]] int OneServerCall(Fixture &fixture) {
  uint32_t items[] = {4, 55};
  KQServerInfoRequestList request{2, items};
  KQStatusList status{0, nullptr};
  KQServerInfoList info{};
  const int result = KQGetServerInfo(&fixture.control, &request, &info, &status);
  xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &info);
  FreeKQStatusList(&status, 0);
  return result;
}

void LocalCall(benchmark::State &state, bool record) {
  Fixture fixture(record);
  for (auto _ : state) benchmark::DoNotOptimize(OneLocalCall(fixture));
}

void ServerCall(benchmark::State &state, bool record) {
  Fixture fixture(record);
  for (auto _ : state) benchmark::DoNotOptimize(OneServerCall(fixture));
}

int Figures(const char *side, int calls) {
  const bool server = std::strncmp(side, "server", 6) == 0;
  Fixture fixture(std::strstr(side, "-on") != nullptr);
  for (int i = 0; i < calls; ++i)
    benchmark::DoNotOptimize(server ? OneServerCall(fixture) : OneLocalCall(fixture));
  return 0;
}

void LocalCallOff(benchmark::State &state) {
  LocalCall(state, false);
}
void LocalCallOn(benchmark::State &state) {
  LocalCall(state, true);
}
void ServerCallOff(benchmark::State &state) {
  ServerCall(state, false);
}
void ServerCallOn(benchmark::State &state) {
  ServerCall(state, true);
}

}  // namespace

BENCHMARK(LocalCallOff)->MinTime(1.0);
BENCHMARK(LocalCallOn)->MinTime(1.0);
BENCHMARK(ServerCallOff)->UseRealTime()->MinTime(2.0);
BENCHMARK(ServerCallOn)->UseRealTime()->MinTime(2.0);

int main(int argc, char **argv) {
  if (argc == 4 && std::strcmp(argv[1], "--figures") == 0)
    return Figures(argv[2], std::atoi(argv[3]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
