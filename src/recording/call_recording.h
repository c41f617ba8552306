// Where recording meets the calls: the record and the results section of a
// call of the call table (its row, with the inputs and outputs it hands
// over). What the session seams name; each writes only while the session
// records.
#ifndef KQ_RECORDING_CALL_RECORDING_H
#define KQ_RECORDING_CALL_RECORDING_H

#include <cstddef>

#include "kq/session.h"
#include "session/core/recorded_value.h"

namespace kq {
struct SessionContext;
struct CallRow;
}  // namespace kq

namespace kq::recording {

// The call's record in the command file, by the recorder its row names. A
// row without a recorder whose call writes a results section opens the
// call's timing only.
void RecordCall(SessionContext &session, const CallRow &call, const RecordedValue *inputs,
                std::size_t count);
// The call's results section: its outputs, each printed by its type under
// its label (the prefix, for the printers that take one).
void WriteCallSection(SessionContext &session, const CallRow &call, int result,
                      const KQStatusList *status, const RecordedValue *outputs, std::size_t count);

}  // namespace kq::recording

#endif
