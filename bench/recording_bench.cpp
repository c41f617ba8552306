// What recording costs a call: a local call through the call frame
// (KQCloseNetworkConnections) and a server call over loopback
// (KQGetServerInfo against the first-contact server), each with recording
// off and with recording on into /dev/null. With recording off the frame
// tests one byte of the session, so the "Off" figures are the cost of a
// call without recording.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>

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
    if (record && KQStartRecording(&control, "/dev/null", "/dev/null", &status) != 0) std::abort();
    FreeKQStatusList(&status, 0);
  }
  ~Fixture() {
    KQStatusList status{0, nullptr};
    KQTermination(&control, &status);
    FreeKQStatusList(&status, 0);
    loopback.Stop();
  }
};

void LocalCall(benchmark::State &state, bool record) {
  Fixture fixture(record);
  KQStatusList status{0, nullptr};
  for (auto _ : state) {
    benchmark::DoNotOptimize(KQCloseNetworkConnections(&fixture.control, &status));
    FreeKQStatusList(&status, 0);
  }
}

void ServerCall(benchmark::State &state, bool record) {
  Fixture fixture(record);
  uint32_t items[] = {4, 55};
  KQServerInfoRequestList request{2, items};
  KQStatusList status{0, nullptr};
  for (auto _ : state) {
    KQServerInfoList info{};
    benchmark::DoNotOptimize(KQGetServerInfo(&fixture.control, &request, &info, &status));
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_KQServerInfoList), &info);
    FreeKQStatusList(&status, 0);
  }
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

BENCHMARK_MAIN();
