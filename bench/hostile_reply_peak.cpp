// The peak resident memory of a process meeting hostile replies: the cases
// of tests/api/hostile_replies_test.cpp, each in a process of its own, in
// the clear and encrypted. For each: the status the call ended in, the
// growth of the resident memory at its highest over the hostile call (the
// high-water mark reset just before it) and the process's peak, in MiB.
// Build it in a Release tree (-DKQ_BUILD_BENCH=ON) for figures without the
// sanitizers; the reply limit is 64 MiB, the inflation limit its default.
//
//   kq_hostile_reply_peak            every case
//   kq_hostile_reply_peak <case>     one case: elements-1, elements-4,
//                                    endless-text, entry-block, alert-text
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kqapi.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "session/core/session_context.h"
#include "stubs/client_stubs.h"
#include "support/hostile_replies.h"
#include "support/inflation_bomb.h"
#include "support/resident_peak.h"
#include "wire/wire_session_view.h"

namespace {

using namespace kq;

const char *const kCases[] = {"elements-1", "elements-4", "endless-text", "entry-block",
                              "alert-text"};

wire::WireSessionView *PeakWireView() {
  if (SessionContext *session = CurrentSessionUnchecked()) return &session->wire;
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}

int Forms(KQControlStruct &control, KQStatusList &status) {
  KQCompoundSchemaList forms{};
  const int type = KQGetListExtSchemaCandidates(&control, 1, &forms, &status);
  FreeKQCompoundSchemaList(&forms, 0);
  return type;
}

// Runs one case in this process; prints its line.
int RunCase(const std::string &name, int policy) {
  setenv("KQREPLY_LIMIT", "67108864", 1);
  setenv("KQAPITIMEOUTS", "30:30:30", 1);
  wire::SetWireSessionLookup(PeakWireView);
  test::LoopbackServer server;
  if (!server.Start()) return 1;
  test::ServerPlay play;
  play.policy = policy;
  test::FirstContactServer first(server, play);
  const bool encrypted = policy != 2;
  const std::vector<uint8_t> bomb = test::InflationBomb(1000);
  std::atomic<uint32_t> elements{1};
  first.Serve(KQGETLISTEXTSCHEMACANDIDATES,
              [&elements](const test::ReceivedCall &, std::vector<uint8_t> &results) {
                results = test::RegularFormsResults(elements);
                return SUCCESS;
              });
  first.Serve(KQGETLISTENTRYBLOCKS, [&bomb](const test::ReceivedCall &, std::vector<uint8_t> &out) {
    out = test::EntryBlockResults(bomb);
    return SUCCESS;
  });

  KQControlStruct control{};
  std::strcpy(control.user, "Demo");
  std::strcpy(control.password, "secret pw");
  std::strcpy(control.server, "127.0.0.1");
  KQStatusList status{};
  if (KQInitialization(&control, &status) > 1) return 1;
  FreeKQStatusList(&status, 0);
  if (KQSetServerPort(&control, "127.0.0.1", server.port(), 0, &status) != 0) return 1;
  FreeKQStatusList(&status, 0);
  if (Forms(control, status) != 0) return 1;  // first contact, before the measurement
  FreeKQStatusList(&status, 0);

  const std::vector<uint8_t> alert = test::AlertMessageAround(bomb);
  KQEntryBlockList blocks{};
  if (name == "entry-block" &&
      KQGetListEntryBlocks(&control, "Orders", nullptr, nullptr, nullptr, 0, 0, 0, 0, &blocks,
                           nullptr, nullptr, &status) != 0)
    return 1;
  FreeKQStatusList(&status, 0);
  if (name == "elements-1") elements = ((1u << 20) - 40) / 4;
  if (name == "elements-4") elements = ((4u << 20) - 40) / 4;
  if (name == "endless-text") server.ScriptFault(test::EndlessTextFault(encrypted));

  test::ResidentPeak peak;
  int type = 0;
  if (name == "entry-block") {
    KQEntryListFieldValueList entries{};
    type = KQGetEntryBlock(&blocks, 0, &entries, &status);
    FreeKQEntryListFieldValueList(&entries, 0);
  } else if (name == "alert-text") {
    type = KQDecodeAlertMessage(&control, reinterpret_cast<const char *>(alert.data()),
                                static_cast<unsigned>(alert.size()), nullptr, nullptr, nullptr,
                                nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &status);
  } else {
    type = Forms(control, status);
  }
  const unsigned long long growth = peak.growth() >> 20;
  const int message = status.numItems > 0 ? status.items[0].messageNum : 0;
  std::printf("%-13s %-9s returned %d, status %d; grew %llu MiB", name.c_str(),
              encrypted ? "encrypted" : "clear", type, message, growth);
  FreeKQStatusList(&status, 0);
  FreeKQEntryBlockList(&blocks, 0);
  KQTermination(&control, &status);
  FreeKQStatusList(&status, 0);
  server.Stop();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> cases(std::begin(kCases), std::end(kCases));
  if (argc > 1) cases.assign(argv + 1, argv + argc);
  for (const std::string &name : cases) {
    for (int policy : {2, 1}) {
      std::fflush(stdout);
      const pid_t child = fork();
      if (child == 0) {
        const int code = RunCase(name, policy);
        std::fflush(stdout);
        _exit(code);
      }
      int code = 0;
      rusage usage{};
      wait4(child, &code, 0, &usage);
      std::printf("; process peak %ld MiB%s\n", usage.ru_maxrss >> 10,
                  WIFEXITED(code) && WEXITSTATUS(code) == 0 ? "" : " (the case failed)");
    }
  }
  return 0;
}
