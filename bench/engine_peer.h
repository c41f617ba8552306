// The server the engine benchmarks talk to: the loopback server answering
// the status-only cancel call and, as a server that speaks in the clear,
// first contact and the server-information call; an entry get (four
// values) and the get and change of an active link (three actions) in the
// layout of whatever version a call arrives with. Started with a highest
// version below 20 it plays an older server, which the library negotiates
// down to on its first call.
#ifndef KQ_BENCH_ENGINE_PEER_H
#define KQ_BENCH_ENGINE_PEER_H

#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "platform/rpc_runtime.h"
#include "server/first_contact_server.h"
#include "server/loopback_server.h"
#include "server/older_layouts.h"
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

inline char *PeerText(const char *text) {
  const std::size_t size = std::strlen(text) + 1;
  auto *copy = static_cast<char *>(rpc::AllocateZeroed(size));
  std::memcpy(copy, text, size);
  return copy;
}

// The entry every get returns: two texts, a number and a time.
inline void FillEntry(KQFieldValueList &values) {
  values.numItems = 4;
  values.items =
      static_cast<KQFieldValueStruct *>(rpc::AllocateZeroed(4 * sizeof(KQFieldValueStruct)));
  KQFieldValueStruct *items = values.items;
  items[0] = {1, {KQ_DATA_TYPE_CHAR, {}}};
  items[0].value.u.charVal = PeerText("000000000000001");
  items[1] = {8, {KQ_DATA_TYPE_CHAR, {}}};
  items[1].value.u.charVal = PeerText("Chair for the third floor, delivery pending");
  items[2] = {7, {KQ_DATA_TYPE_INTEGER, {}}};
  items[2].value.u.intVal = 2;
  items[3] = {3, {KQ_DATA_TYPE_TIME, {}}};
  items[3].value.u.timeVal = 1700000000;
}

inline void EntryReply(uint32_t version, const void *, void *reply) {
  if (version <= 10)
    FillEntry(static_cast<GetEntryResultV7 *>(reply)->values);
  else if (version == 11)
    FillEntry(static_cast<GetEntryResultV11 *>(reply)->values);
  else
    FillEntry(static_cast<EntryValuesResult *>(reply)->values);
}

// Three actions (a message, a process and a push of fields) in an action
// list of any layout.
template <class List>
void ThreeActions(List &actions) {
  using Action = std::remove_pointer_t<decltype(actions.items)>;
  actions.numItems = 3;
  actions.items = static_cast<Action *>(rpc::AllocateZeroed(3 * sizeof(Action)));
  actions.items[0].action = 4;
  actions.items[1].action = 3;
  actions.items[2].action = 7;
}

// An active link with three actions in the reply layout of the version
// asked.
inline void ActiveLinkReply(uint32_t version, const void *, void *reply) {
  if (version <= 7)
    ThreeActions(static_cast<GetActiveLinkResultV7 *>(reply)->ifActions);
  else if (version <= 9)
    ThreeActions(static_cast<GetActiveLinkResultV8 *>(reply)->ifActions);
  else if (version == 10)
    ThreeActions(static_cast<GetActiveLinkResultV10 *>(reply)->ifActions);
  else if (version == 11)
    ThreeActions(static_cast<GetActiveLinkResultV11 *>(reply)->ifActions);
  else if (version == 12)
    ThreeActions(static_cast<GetActiveLinkResultV12 *>(reply)->ifActions);
  else if (version == 13)
    ThreeActions(static_cast<GetActiveLinkResultV13 *>(reply)->ifActions);
  else if (version == 14)
    ThreeActions(static_cast<GetActiveLinkResultV14 *>(reply)->ifActions);
  else
    ThreeActions(static_cast<GetActiveLinkResult *>(reply)->ifActions);
}

struct EnginePeer {
  test::LoopbackServer server;
  std::unique_ptr<test::FirstContactServer> firstContact;

  bool Start(uint32_t highestVersion = test::kHighestVersion) {
    wire::SetWireSessionLookup(BenchWireView);
    test::ServerOptions options;
    options.highest_version = highestVersion;
    if (!server.Start(options)) return false;
    test::ServerPlay play;
    play.policy = 2;  // no encryption: the same bytes as a bare client's
    firstContact = std::make_unique<test::FirstContactServer>(server, play);
    server.SetHandler(KQCANCEL, [](const test::ReceivedCall &, std::vector<uint8_t> &out) {
      StatusResult result{};
      return test::EncodeRecord((xdrproc_t)xdr_StatusResult, &result, out) ? SUCCESS : SYSTEM_ERR;
    });
    test::ServeInOlderLayouts(server, KQGETENTRY, EntryReply);
    test::ServeInOlderLayouts(server, KQGETACTIVELINK, ActiveLinkReply);
    test::ServeInOlderLayouts(server, KQSETACTIVELINK);
    return true;
  }
};

}  // namespace kq::bench

#endif
