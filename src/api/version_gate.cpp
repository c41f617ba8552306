/*
 * Decides whether the server's protocol version reaches a call's minimum: at once when the version
 * is known, otherwise after the control record has been built.
 */
#include "api/version_gate.h"

#include "platform/message_numbers.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"

namespace kq::api {

// Uses the wire view's version function when it has one, else kNewestProtocolVersion.
int32_t NegotiatedVersion(const SessionContext &session) {
  const wire::WireSessionView &view = session.wire;
  return view.serverRpcVersion != nullptr ? view.serverRpcVersion(&view) : kNewestProtocolVersion;
}

int VersionGate::Refuse(KQStatusList *status) {
  KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NOT_SUPPORTED_BY_SERVER, text_);
  return KQ_MESSAGE_ERROR;
}

int VersionGate::BeforeChecks(KQStatusList *status) {
  uint8_t known = 0;
  version_ = GetServerVersion(control_, ProgramKind::kMain, &known);
  // An unknown version lets the call go on; AfterConnect makes the decision later.
  if (known == 0) {
    deferred_ = true;
    return 0;
  }
  return version_ < minimum_ ? Refuse(status) : 0;
}

int VersionGate::AfterConnect(const SessionContext &session, KQStatusList *status) {
  if (!deferred_) return 0;
  deferred_ = false;
  version_ = NegotiatedVersion(session);
  return version_ < minimum_ ? Refuse(status) : 0;
}

}  // namespace kq::api
