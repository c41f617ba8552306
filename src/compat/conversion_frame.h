// The version-conversion frame: how a call of the newest protocol version is
// stepped down, one version at a time, to the layout an older server reads,
// and how its reply is stepped back up.
//
// The call engine asks for one step at a time through its seams
// (ConvertArgumentsStep, ConvertResultStep). A step that has a table
// (step_tables.h) runs it (step_runner.h); every other step maps a stub to
// the same procedure's stub of the next version when both code the very same
// records and refuses any other call whose records change there.
//
// Converted records live in scratch records of the session: one per
// procedure, direction and the version whose layout it holds (a step, or a
// chain of steps run at once, leads to it), allocated zero-filled on first use, reused
// by the next call of the procedure, released with the session. A scratch
// record owns what its conversion allocated (released before each reuse, and
// for requests right after the call) and borrows everything else: a request
// record borrows the caller's request, a reply record takes over the older
// reply's members (see conversion_program.h).
//
// Thread rules: the frame runs inside the call engine under the session's
// call lock; it keeps no process-wide state.
#ifndef KQ_COMPAT_CONVERSION_FRAME_H
#define KQ_COMPAT_CONVERSION_FRAME_H

#include <cstddef>
#include <cstdint>

#include "compat/step_tables.h"
#include "session/engine/engine_seams.h"
#include "stubs/client_stub.h"

namespace kq {

struct SessionContext;

namespace compat {

// A scratch record belongs to one procedure in one direction and holds the
// layout of `version`, the one its step or chain of steps leads to.
struct ScratchKey {
  Direction direction;
  int32_t version;
  uint32_t procedure;
};

// Releases what a scratch record owns (not the record itself); `detail` is
// the one given with the record.
using ScratchRelease = void (*)(void *record, const void *detail);
struct ScratchOwner {
  ScratchRelease release = nullptr;
  const void *detail = nullptr;
};

// The session's scratch record of `key`, `size` bytes, zero-filled when new.
// A record that exists has its owned parts released (with the owner it was
// last handed out with) and is cleared before it is handed out again.
// `source` is the record it is about to be converted from (requests), so
// that the copies of a whole chain can be released after the call. Null
// when memory runs out or the key was used with another size.
void *ScratchRecord(SessionContext &session, const ScratchKey &key, std::size_t size,
                    const ScratchOwner &owner, const void *source = nullptr);

// Tells the frame that the first `size` bytes of `record`, when it is one of
// the session's scratch records, are now zero and own nothing (a step took
// over what it held and cleared it). A record cleared whole is skipped by
// its next use: nothing to release, nothing to clear.
void ScratchRecordCleared(SessionContext &session, const void *record, std::size_t size);

// Releases every scratch record of the session (at its termination).
void ReleaseScratchRecords(SessionContext &session);

// Refuses the call: stores the number in the call's conversion-error cell,
// puts ConversionErrorStub in the stub cell and returns the cell's address
// as the call's record.
void *SetConversionError(CallContext &context, int32_t status);

// The table entry of the context's current stub (null for one that is not
// in the table), looked up once while the steps leave the stub as it is.
const StubInfo *CurrentStubInfo(CallContext &context);

// The engine's seams: one step from version + 1 down to version, one step
// from version - 1 up to version, and, after a call, the release of what the
// request's conversions allocated (the sent record and every scratch record
// it was converted from).
void *ConvertArgumentsStep(int32_t version, CallContext &context, void *request);
void *ConvertResultStep(int32_t version, CallContext &context, void *reply);
void ReleaseArgCopiesAfterCall(ClientStub stub, void *request);
// The engine's word that the caller released a reply: a reply a step
// converted into a scratch record leaves that record empty (zero, owning
// nothing) for the next call; any other reply is left alone.
void ConvertedReplyReleased(SessionContext &session, void *reply, std::size_t size);

// The steps without a table or adapters: a stub is mapped to the same
// procedure's stub of the next version (arguments: version + 1 to version;
// results: version - 1 to version) when both code the very same records; a
// request whose records change is refused with 288, a reply passes as it is.
void *MapArguments(int32_t version, CallContext &context, void *request);
void *MapResult(int32_t version, CallContext &context, void *reply);

// True when both stubs code the same argument and result records.
bool SameRecords(const StubInfo &a, const StubInfo &b);

}  // namespace compat
}  // namespace kq

#endif
