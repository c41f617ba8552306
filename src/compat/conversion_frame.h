// The version-conversion frame: how a call of the newest protocol version is
// stepped down, one version at a time, to the layout an older server reads,
// and how its reply is stepped back up.
//
// The call engine asks for one step at a time through its seams
// (ConvertArgumentsStep, ConvertResultStep). A step whose adapters are built
// runs them (step_11_12.h); every other step maps a stub to the same
// procedure's stub of the next version when both code the very same
// records, and lets any other call pass as it is.
//
// Converted records live in scratch records of the session: one per
// procedure and direction, allocated zero-filled on first use, reused by the
// next call of the procedure, released with the session. A scratch record
// owns its control record (built anew by the converter) and nothing else:
// every other member borrows the caller's request or the stub's reply.
//
// Thread rules: the frame runs inside the call engine under the session's
// call lock; it keeps no process-wide state.
#ifndef KQ_COMPAT_CONVERSION_FRAME_H
#define KQ_COMPAT_CONVERSION_FRAME_H

#include <cstddef>
#include <cstdint>

#include "session/engine/engine_seams.h"
#include "stubs/client_stub.h"

namespace kq {

struct SessionContext;

namespace compat {

enum class Direction : uint8_t { kArguments, kResults };

// Releases what a scratch record owns (not the record itself).
using ScratchRelease = void (*)(void *record);

// The session's scratch record of the procedure for one direction, `size`
// bytes, zero-filled when new. A record that exists has its owned parts
// released with `release` and is cleared before it is handed out again.
// Null when memory runs out.
void *ScratchRecord(SessionContext &session, Direction direction, uint32_t procedure,
                    std::size_t size, ScratchRelease release);

// Releases every scratch record of the session (at its termination).
void ReleaseScratchRecords(SessionContext &session);

// Refuses the call: stores the number in the call's conversion-error cell,
// puts ConversionErrorStub in the stub cell and returns the cell's address
// as the call's record.
void *SetConversionError(CallContext &context, int32_t status);

// The engine's seams: one step from version + 1 down to version, one step
// from version - 1 up to version, and the release of argument copies after
// a call (nothing to release until the step that makes such copies exists).
void *ConvertArgumentsStep(int32_t version, CallContext &context, void *request);
void *ConvertResultStep(int32_t version, CallContext &context, void *reply);
void ReleaseArgCopiesAfterCall(ClientStub stub, void *request);

// The steps without adapters yet: a stub is mapped to the same procedure's
// stub of the next version (arguments: version + 1 to version; results:
// version - 1 to version) when both code the very same records; any other
// call passes as it is.
void *MapArguments(int32_t version, CallContext &context, void *request);
void *MapResult(int32_t version, CallContext &context, void *reply);

// True when both stubs code the same argument and result records.
bool SameRecords(const StubInfo &a, const StubInfo &b);

}  // namespace compat
}  // namespace kq

#endif
