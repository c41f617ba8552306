// Ending an impersonation: the server session the impersonated calls ran in
// is ended on the server, and the control record and its logins go back to
// the session id they had before. KQSetImpersonatedUser ends one before it
// starts another or when asked to; the end of the session ends one still in
// force.
#ifndef KQ_SESSION_IMPERSONATION_END_H
#define KQ_SESSION_IMPERSONATION_END_H

#include "kq/session.h"

namespace kq {

// Ends the impersonation under way for the control record's server and user
// (none: 0). The end of its server session (when it has one) travels on the
// administration queue with a one-second time-out; its statuses are
// discarded. The session id of before is put back and the record freed in
// every case. Returns 0, or 2 when the server session could not be ended
// (no control record could be built for the request, or the call failed).
int EndImpersonation(KQControlStruct *control);

}  // namespace kq

#endif
