// Recording of the calls that the session core makes itself: the start and
// end of a session and the server list. What the session seams name.
#ifndef KQ_RECORDING_SESSION_RECORDING_H
#define KQ_RECORDING_SESSION_RECORDING_H

#include "kq/session.h"
#include "session/core/session_seams.h"

namespace kq::recording {

void RecordSessionCall(SessionContext &session, RecordedCall call);
void WriteSessionCallResults(SessionContext &session, RecordedCall call, int result,
                             const KQStatusList *status, const KQServerNameList *servers);

}  // namespace kq::recording

#endif
