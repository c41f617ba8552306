// Dropping cached client handles: the spare per-connection slots of a
// session. (The exported calls KQSetServerPort and KQCloseNetworkConnections
// are declared in kq/connections.h.)
#ifndef KQ_SESSION_NETWORK_CONNECTIONS_H
#define KQ_SESSION_NETWORK_CONNECTIONS_H

#include "kq/session.h"

namespace kq {

struct SessionContext;

// Lowest and highest programs a server may be fixed to (besides 0 and the
// administration program).
inline constexpr int kFirstPrivateProgram = 390619;
inline constexpr int kLastPrivateProgram = 390669;
inline constexpr int kFirstPrivateProgram2 = 390680;
inline constexpr int kLastPrivateProgram2 = 390694;
inline constexpr int kHighestPort = 65535;

// Releases the session's spare client slot of the connection index (for
// index 1 also the main handle of every server record holding the same
// handle). Nothing happens without a session.
void CloseQueueClient(KQControlStruct *control, int index);
void DestroyQueueClient(SessionContext *session, int index);

}  // namespace kq

#endif
