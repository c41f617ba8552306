// The server both engine benchmarks talk to: the loopback server answering
// the status-only cancel call and, as a server that speaks in the clear,
// first contact and the server-information call.
#ifndef KQ_BENCH_ENGINE_PEER_H
#define KQ_BENCH_ENGINE_PEER_H

#include <memory>
#include <vector>

#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "session/core/session_context.h"
#include "stubs/client_stubs.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"
#include "wire/wire_session_view.h"

namespace kq::bench {

// What the wire filters read for the character sets: the session's view on
// a thread with a current session, else (the peer's threads, a bare
// client's) a view of the thread's own with both sets UTF-8.
inline wire::WireSessionView *BenchWireView() {
  if (SessionContext *session = CurrentSessionUnchecked()) return &session->wire;
  thread_local wire::WireSessionView view{65, 65, nullptr};
  return &view;
}

struct EnginePeer {
  test::LoopbackServer server;
  std::unique_ptr<test::FirstContactServer> firstContact;

  bool Start() {
    wire::SetWireSessionLookup(BenchWireView);
    if (!server.Start()) return false;
    test::ServerPlay play;
    play.policy = 2;  // no encryption: the same bytes as a bare client's
    firstContact = std::make_unique<test::FirstContactServer>(server, play);
    server.SetHandler(KQCANCEL, [](const test::ReceivedCall &, std::vector<uint8_t> &out) {
      StatusResult result{};
      return test::EncodeRecord((xdrproc_t)xdr_StatusResult, &result, out) ? SUCCESS : SYSTEM_ERR;
    });
    return true;
  }
};

}  // namespace kq::bench

#endif
