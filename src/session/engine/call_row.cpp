#include "session/engine/call_row.h"

#include <algorithm>

#include "session/core/session_context.h"

namespace kq {
namespace {

// An export may take hours on a large server, whatever the session's
// extra-long time-out says.
constexpr int32_t kExportTimeout = 28800;

}  // namespace

int32_t CallTimeoutSeconds(const SessionContext &session, const CallTimeout &timeout) {
  switch (timeout.kind) {
    case TimeoutKind::kNormal:
      return session.normalTimeout;
    case TimeoutKind::kLong:
      return session.longTimeout;
    case TimeoutKind::kExtraLong:
      return session.extraLongTimeout;
    case TimeoutKind::kExport:
      return std::max(kExportTimeout, session.extraLongTimeout);
    case TimeoutKind::kFixed:
      return timeout.seconds;
    case TimeoutKind::kNone:
      break;
  }
  return 0;
}

}  // namespace kq
