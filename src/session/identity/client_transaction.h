// Client-managed transactions: a transaction the server keeps open across
// calls, named by a handle the client holds. The session keeps one handle
// per server, in the server's record, and every request to that server
// carries it (request property 60037) until it is removed.
//
// A handle may be set for a server the session has not reached yet: the
// server's record is made for it, so the first call there carries it. A
// handle longer than 128 characters is refused: a cut handle would name
// another transaction.
//
// Thread rules: the handles are guarded by the session's record-list lock
// (see server_records.h).
#ifndef KQ_SESSION_CLIENT_TRANSACTION_H
#define KQ_SESSION_CLIENT_TRANSACTION_H

#include "kq/session.h"
#include "session/connections/server_records.h"

namespace kq {

struct SessionContext;

// Keeps `handle` for the control record's server. Returns 0; 2 with 233
// for no handle, with 103 for one longer than 128 characters, with 154 when
// the server's record cannot be made; 3 without a session.
int StoreClientManagedTransactionId(const char *handle, KQControlStruct *control,
                                    KQStatusList *status);
// Forgets the control record's server's handle. Returns 0, or 3 without a
// session.
int ClearClientManagedTransactionId(KQControlStruct *control, KQStatusList *status);
// A copy of the handle kept for the server into `out` (129 bytes); false,
// with `out` empty, when none is.
bool ClientManagedTransactionOf(SessionContext &session, const char *server, char *out);

}  // namespace kq

#endif
