// The adapters of the steps that have a table (step_tables.h): each step is
// its rows and the conversion programs they name, run by the two functions
// here.
//
// For the stub in the call's cell the step's row decides: map puts the
// adjacent version's stub in the cell and keeps the record; convert and
// recode fill the session's scratch record of the procedure and step from
// the record and put the adjacent stub in the cell; rewrite does the same
// with a copy of the record one member of which it rewrites; emulate puts a
// stand-in in the cell, whose reply the step up finishes (Emulation);
// refuse ends the call through SetConversionError; keep leaves reply and
// stub as they are. A stub the step has no row for (another version's,
// ConversionErrorStub) passes with its record unchanged.
//
// A converting row that begins a chain of steps (ComposedStep) runs the
// whole chain at once when the call context says its steps go on that far
// (CallContext::lastStep): the record is converted straight into the layout
// where the chain ends and the call goes on under that version's stub, which
// the steps in between pass.
#ifndef KQ_COMPAT_STEP_RUNNER_H
#define KQ_COMPAT_STEP_RUNNER_H

#include <cstdint>

#include "compat/step_tables.h"
#include "session/engine/engine_seams.h"

namespace kq::compat {

// A request from version + 1 down to `version`. Returns the record the call
// goes on with: the same one, a scratch record, or the conversion-error cell
// (154 when no scratch record can be had, a converter's status, or the
// row's refusal). The scratch record borrows from the request (see
// conversion_program.h) and is released after the call.
void *RunArgumentStep(int32_t version, CallContext &context, void *request);

// What one row does with a request (RunArgumentStep with its row found).
void *ApplyArgumentRow(const StepRow &row, int32_t version, CallContext &context, void *request);

// A request whose row rewrites a member: the copy in the session's scratch
// record with the member rewritten (released after the call), the request
// itself when it needs no rewrite, or the conversion-error cell.
void *RewriteRequest(const StepRow &row, int32_t version, CallContext &context, void *request);

// A reply from version - 1 up to `version`. A converted reply takes over
// what the older one held; the older record is left empty. When the
// conversion fails, both are released and the call is refused with the
// status (the caller gets no reply).
void *RunResultStep(int32_t version, CallContext &context, void *reply);

}  // namespace kq::compat

#endif
