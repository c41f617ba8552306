// Ending a session's server sessions at termination: one end-session call
// per login that holds a server session id (per private list program on the
// list queue), then the release of the session's server, information and
// login records. Statuses of the end-session calls are discarded: a server
// that cannot be reached any more must not keep the session alive.
#ifndef KQ_SESSION_END_SERVER_SESSIONS_H
#define KQ_SESSION_END_SERVER_SESSIONS_H

#include <cstdint>

#include "kq/session.h"

namespace kq {

struct SessionContext;

// The time-out of one end-session call, in seconds.
inline constexpr int32_t kEndSessionTimeout = 1;

// Ends the server sessions with a control record of the library's own
// (`control` names the session; it ends holding the identity of the last
// login processed, so it must not be the caller's record). Always 0.
int EndServerSessions(KQControlStruct *control, KQStatusList *status);

// The session's termination step (its default seam): ends the server
// sessions through `control`, a private copy of the caller's record, and
// releases the connection records.
void EndSessionsAtTermination(SessionContext &session, KQControlStruct *control);

}  // namespace kq

#endif
