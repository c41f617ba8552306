#include "session/connections/server_version_view.h"

#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "wire/wire_session_view.h"

namespace kq {
namespace {

// The negotiated version of the session's current server record. A session
// that has looked up no server yet codes for the newest version, where every
// server record starts.
int CurrentServerVersion(const wire::WireSessionView *) {
  SessionContext *session = CurrentSessionUnchecked();
  if (session == nullptr || session->currentServer == nullptr) return kNewestProtocolVersion;
  return session->currentServer->mainVersion;
}

}  // namespace

void InitSessionWireView(SessionContext *session) {
  session->wire.serverRpcVersion = CurrentServerVersion;
}

}  // namespace kq
