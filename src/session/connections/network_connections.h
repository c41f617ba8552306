// Where a session reaches a server (a fixed port and program) and dropping
// its cached client handles: the work of the exported calls KQSetServerPort
// and KQCloseNetworkConnections, and the spare per-connection slots.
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

// Fixes the port and program of a server for the session and drops its
// handles when they change. Returns 0, or 2 with 8201 (program refused),
// 8202 (port out of range) or 154.
int SetServerPort(SessionContext &session, const char *server, int port, int program,
                  KQStatusList *status);
// Closes the session's handles to the control record's server, also under
// a call of another thread, which then fails without repeating; a chunked
// transfer running in the session stops before its next request. Returns 0,
// or 2 (161 when the session ended meanwhile, 154).
int CloseNetworkConnections(SessionContext &session, const KQControlStruct &control,
                            KQStatusList *status);

}  // namespace kq

#endif
