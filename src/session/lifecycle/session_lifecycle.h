// Creation and end of sessions, and the allocator pair of their RPC runtime
// contexts. The exported calls that run them hand down their call-table row,
// under which the session's start and end are recorded.
#ifndef KQ_SESSION_LIFECYCLE_SESSION_LIFECYCLE_H
#define KQ_SESSION_LIFECYCLE_SESSION_LIFECYCLE_H

#include <cstdint>

#include "kq/session.h"

namespace kq {

struct CallRow;

// Creates a session, attaches it to the control record and makes it the
// thread's current one. Returns the type of the first status (0, or 1 after
// a refused setting), 4 without a status list; a failure (2 or more) leaves
// no session behind and the control record's session pointer NULL.
int CreateSession(const CallRow &call, KQControlStruct *control, const char *commandFile,
                  const char *resultsFile, bool recordInitAndTerm, KQStatusList *status);
// The same for a control record that may still name a session: that session
// keeps running and only its client address is carried over.
int ReplaceSession(const CallRow &call, KQControlStruct *control, const char *commandFile,
                   const char *resultsFile, bool recordInitAndTerm, KQStatusList *status);
// Ends the server sessions of the control record's session and releases it
// (with caller-held session ids: ends only that session id's server session
// and keeps it). The calls other threads make in the session are ended with
// an error and waited for before anything is released; calls that come
// later find no session (161). Returns 0 in every case, also without a
// status list or a valid session, and from inside a call of the session
// (a callback), where it ends nothing; the status list is left empty.
int TerminateSession(const CallRow &call, KQControlStruct *control, KQStatusList *status);

// The allocator pair of every session's runtime context: the C heap, so
// decoded replies can be released with the library's release functions.
// RpcAllocate gives NULL for size 0; RpcFree ignores NULL.
void *RpcAllocate(uint32_t size);
void RpcFree(void *pointer);

}  // namespace kq

#endif
