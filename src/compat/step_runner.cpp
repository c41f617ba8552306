#include "compat/step_runner.h"

#include <cstring>

#include "compat/control_record_conversion.h"
#include "compat/conversion_frame.h"
#include "compat/conversion_program.h"
#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "session/core/session_context.h"

namespace kq::compat {
namespace {

// What a converted request owns: what its program (`program`, an index
// held by its row or chain) allocated.
void ReleaseRequestCopies(void *record, const void *program) {
  ReleaseConverted(*static_cast<const uint16_t *>(program), record);
}

// What a rewritten request owns: what its rewrite made.
void ReleaseRewritten(void *record, const void *row) {
  static_cast<const StepRow *>(row)->rewrite->release(record);
}

// A converted reply owns all it holds, released with its layout's filter.
void ReleaseReply(void *record, const void *stub) {
  xdr::FreeDecoded(static_cast<const StubInfo *>(stub)->resultFilter, record);
}

const ConversionProgram &ProgramOf(const StepRow &row) {
  return ConversionPrograms(nullptr)[row.program];
}

// What a converting row does in this call: its own step, or the chain of
// steps it begins when the call's steps run on far enough.
struct Conversion {
  const uint16_t *program;
  int32_t reaches;
  ClientStub target;
  bool unwrapsClientString;
};

Conversion ConversionOf(const StepRow &row, int32_t version, const CallContext &context) {
  if (const ComposedStep *chain = FindComposedStep(row, context.lastStep); chain != nullptr)
    return {&chain->program, chain->until, chain->target, chain->unwrapsClientString};
  return {&row.program, version, row.target, false};
}

}  // namespace

void *RunArgumentStep(int32_t version, CallContext &context, void *request) {
  if (context.session == nullptr) return nullptr;
  const StubInfo *current = CurrentStubInfo(context);
  if (current == nullptr) return request;
  const StepRow *row = FindStepRow(Direction::kArguments, version, *current);
  return row != nullptr ? ApplyArgumentRow(*row, version, context, request) : request;
}

void *ApplyArgumentRow(const StepRow &row, int32_t version, CallContext &context, void *request) {
  // The record in hand is the older step's scratch record, whose client
  // string is a copy of its own: it is rewritten in place. Every attempt of
  // a call converts the caller's record afresh, so no record meets this
  // step twice.
  if (row.unwrapsClientString && row.action != RowAction::kRefuse)
    UnwrapClientString(*static_cast<RPCControlStructV7 *>(request));
  switch (row.action) {
    case RowAction::kRefuse:
      return SetConversionError(context, row.status);
    case RowAction::kCheck:
      if (const int status = row.check(request); status != 0)
        return SetConversionError(context, status);
      [[fallthrough]];
    case RowAction::kMap:
      context.currentStub = row.target;
      return request;
    case RowAction::kKeep:
    case RowAction::kKeepStructured:
      return request;
    case RowAction::kEmulate:
      context.currentStub = row.target;
      return request;
    case RowAction::kRewrite:
      return RewriteRequest(row, version, context, request);
    case RowAction::kConvert:
    case RowAction::kRecode:
      if (row.check != nullptr)
        if (const int status = row.check(request); status != 0)
          return SetConversionError(context, status);
      break;
  }
  const Conversion conversion = ConversionOf(row, version, context);
  void *converted =
      ScratchRecord(*context.session, {Direction::kArguments, conversion.reaches, row.procedure},
                    ConversionPrograms(nullptr)[*conversion.program].targetSize,
                    {ReleaseRequestCopies, conversion.program}, request);
  if (converted == nullptr) return SetConversionError(context, KQ_ERROR_OUT_OF_MEMORY);
  if (const int status = ConvertRequest(*conversion.program, request, converted); status != 0) {
    ReleaseConverted(*conversion.program, converted);
    return SetConversionError(context, status);
  }
  if (conversion.unwrapsClientString)
    UnwrapClientString(*static_cast<RPCControlStructV7 *>(converted));
  context.currentStub = conversion.target;
  return converted;
}

void *RewriteRequest(const StepRow &row, int32_t version, CallContext &context, void *request) {
  void *copy = ScratchRecord(*context.session, {Direction::kArguments, version, row.procedure},
                             ProgramOf(row).targetSize, {ReleaseRewritten, &row}, request);
  if (copy == nullptr) return SetConversionError(context, KQ_ERROR_OUT_OF_MEMORY);
  // Same memory on both sides: the program copies the record as it stands.
  if (const int status = ConvertRequest(row.program, request, copy); status != 0)
    return SetConversionError(context, status);
  const int status = row.rewrite->apply(copy);
  context.currentStub = row.target;
  if (status == 0) return copy;
  // The copy borrows all it holds: nothing of it may be released.
  std::memset(copy, 0, ProgramOf(row).targetSize);
  ScratchRecordCleared(*context.session, copy, ProgramOf(row).targetSize);
  return status == kRewriteNotNeeded ? request : SetConversionError(context, status);
}

namespace {

// A reply of an emulated procedure, finished into the layout of `version`.
void *FinishEmulatedReply(int32_t version, CallContext &context, void *reply) {
  const Emulation *emulation = FindEmulation(context.currentStub);
  if (emulation == nullptr || emulation->version != version || reply == nullptr) return reply;
  const StubInfo *target = FindStubInfo(emulation->target);
  context.currentStub = emulation->target;
  if (const int status = emulation->finish(reply); status != 0) {
    // Nobody reads the reply: what the stand-in put there goes.
    xdr::FreeDecoded(target->resultFilter, reply);
    std::memset(reply, 0, target->resultSize);
    return SetConversionError(context, status);
  }
  return reply;
}

}  // namespace

void *RunResultStep(int32_t version, CallContext &context, void *reply) {
  if (context.session == nullptr) return nullptr;
  const StubInfo *current = CurrentStubInfo(context);
  if (current == nullptr) return FinishEmulatedReply(version, context, reply);
  if (reply == nullptr) return reply;
  const StepRow *row = FindStepRow(Direction::kResults, version, *current);
  if (row == nullptr || row->action == RowAction::kKeep) return reply;
  if (row->action == RowAction::kKeepStructured) {
    // Read by the list call in this layout; the next step up would misread it.
    context.keptLayout = current;
    context.currentStub = row->target;
    return reply;
  }
  if (row->action == RowAction::kRefuse) return SetConversionError(context, row->status);
  if (row->action == RowAction::kMap || row->action == RowAction::kCheck) {
    context.currentStub = row->target;
    return reply;
  }
  const Conversion conversion = ConversionOf(*row, version, context);
  const uint16_t index = *conversion.program;
  const StubInfo *newer = FindStubInfo(conversion.target);
  const ConversionProgram &program = ConversionPrograms(nullptr)[index];
  // Nobody reads an older reply that is not converted: what it holds is
  // released, and its record left empty for the stub's next call.
  const auto drop = [&] {
    xdr::FreeDecoded(current->resultFilter, reply);
    std::memset(reply, 0, program.sourceSize);
    ScratchRecordCleared(*context.session, reply, program.sourceSize);
  };
  void *converted =
      ScratchRecord(*context.session, {Direction::kResults, conversion.reaches, current->procedure},
                    program.targetSize, {ReleaseReply, newer});
  if (converted == nullptr) {
    drop();
    return SetConversionError(context, KQ_ERROR_OUT_OF_MEMORY);
  }
  context.currentStub = newer->stub;
  if (const int status = Convert(index, reply, converted); status != 0) {
    // The converted record shares members with the reply: its own parts go,
    // then the reply with all it holds.
    ReleaseConverted(index, converted);
    std::memset(converted, 0, program.targetSize);
    ScratchRecordCleared(*context.session, converted, program.targetSize);
    drop();
    return SetConversionError(context, status);
  }
  ReleaseTakenOver(index, reply);
  std::memset(reply, 0, program.sourceSize);
  // The older step's scratch record, when it is one: its next use need not
  // walk it.
  ScratchRecordCleared(*context.session, reply, program.sourceSize);
  return converted;
}

}  // namespace kq::compat
