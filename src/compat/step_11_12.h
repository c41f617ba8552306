// The step between protocol versions 12 and 11, where the control record
// that leads nearly every request and reply changes its layout (fixed
// arrays, the scrambled password form), so every procedure that carries one
// is converted in both directions.
//
// Built so far: the procedures of a session's first contact (server and
// security information, the key exchange, the end of a server session),
// the cancel call, and the encrypted envelope, which passes as it is. Any other procedure whose
// records change at this step is refused with 288 before anything is sent.
#ifndef KQ_COMPAT_STEP_11_12_H
#define KQ_COMPAT_STEP_11_12_H

#include <cstddef>
#include <cstdint>

#include "session/engine/engine_seams.h"
#include "wire/wire_records.h"

namespace kq::compat {

// A protocol-12 call into its protocol-11 form: returns the converted
// record (a scratch record of the session), the same record, or the
// conversion-error cell of a refused call; may replace the stub in the cell.
void *ConvertArgsTo11(CallContext &context, void *request);

// A protocol-11 reply into its protocol-12 form, likewise.
void *ConvertResultTo12(CallContext &context, void *reply);

// What the step knows of one procedure's records: the names of the records
// each converter reads and writes (the stub table's names), for checks.
struct StepRecords {
  uint32_t procedure;
  const char *arguments12;
  const char *arguments11;
  const char *result11;
  const char *result12;
};
// The procedures the step converts.
const StepRecords *ConvertedAt11(std::size_t *count);

// Member converters of the step: source first, cleared target second;
// 0 or the status of the first step that fails.
int ConvertControlArgs12To11(const ControlArgs *source, ControlArgsV11 *target);
int ConvertInfoRequestArgs12To11(const InfoRequestArgs *source, InfoRequestArgsV11 *target);
int ConvertStartKeyExchangeArgs12To11(const StartKeyExchangeArgs *source,
                                      StartKeyExchangeArgsV11 *target);
int ConvertFinishKeyExchangeArgs12To11(const FinishKeyExchangeArgs *source,
                                       FinishKeyExchangeArgsV11 *target);
int ConvertEndSessionArgs12To11(const EndSessionArgs *source, EndSessionArgsV11 *target);

int ConvertServerInfoResult11To12(ServerInfoResultV11 *source, ServerInfoResult *target);
int ConvertStartKeyExchangeResult11To12(StartKeyExchangeResultV11 *source,
                                        StartKeyExchangeResult *target);
int ConvertBufferResult11To12(BufferResultV11 *source, BufferResult *target);
int ConvertStatusResult11To12(StatusResultV11 *source, StatusResult *target);

}  // namespace kq::compat

#endif
