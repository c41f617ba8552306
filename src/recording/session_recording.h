// Recording of the calls as the call frame and the session core hand them
// over (a call-table row with the call's inputs or outputs): what the
// session seams name. The command records written so far are those of the
// start and end of a session and the server list.
#ifndef KQ_RECORDING_SESSION_RECORDING_H
#define KQ_RECORDING_SESSION_RECORDING_H

#include <cstddef>

#include "kq/session.h"
#include "session/core/session_seams.h"

namespace kq::recording {

void RecordSessionCall(SessionContext &session, const CallRow &call, const RecordedValue *inputs,
                       std::size_t count);
void WriteSessionCallResults(SessionContext &session, const CallRow &call, int result,
                             const KQStatusList *status, const RecordedValue *outputs,
                             std::size_t count);

}  // namespace kq::recording

#endif
