/*
 * Registers the lookup the wire filters call to reach the calling thread's session view; it yields
 * null without a session.
 */
#include "session/core/session_wire_view.h"

#include "session/core/session_context.h"

namespace kq {
namespace {

wire::WireSessionView *CurrentSessionView() {
  SessionContext *session = CurrentSessionUnchecked();
  return session != nullptr ? &session->wire : nullptr;
}

}  // namespace

void InstallSessionWireLookup() {
  wire::SetWireSessionLookup(CurrentSessionView);
}

}  // namespace kq
