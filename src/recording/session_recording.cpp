/*
 * Turns calls handed over by the session core into recording output. RecordSessionCall writes a
 * command header only for the calls listed in kCommands. WriteSessionCallResults writes a results
 * section for any call while recording is on. Calls are matched by the address of their call-table
 * row, so only that same row object is recognised. Out-of-memory errors are caught in both, so a
 * failed recording never reaches the recorded call.
 */
#include "recording/session_recording.h"

#include <new>

#include "calls/call_table.h"
#include "recording/command_lines.h"
#include "recording/print_scalars.h"
#include "recording/recording_files.h"
#include "recording/results_section.h"
#include "session/core/session_context.h"

namespace kq::recording {
namespace {

// The command word of each call recorded so far.
struct CommandOfCall {
  const CallRow *call;
  const char *command;
};

constexpr CommandOfCall kCommands[] = {
    {&calls::KQInitialization::kRow, "init"},
    {&calls::KQTermination::kRow, "term"},
    {&calls::KQGetListServer::kRow, "svr"},
};

// A linear search by row address. Any call not listed returns null, which makes RecordSessionCall
// write nothing for it.
const char *CommandOf(const CallRow &call) {
  for (const CommandOfCall &entry : kCommands)
    if (entry.call == &call) return entry.command;
  return nullptr;
}

}  // namespace

void RecordSessionCall(SessionContext &session, const CallRow &call, const RecordedValue *,
                       std::size_t) {
  const char *command = CommandOf(call);
  if (!session.recordingOn || command == nullptr) return;
  try {
    RecordingOutput out(CommandTarget(session));
    WriteCommandHeader(session, out, call.name, command);
  } catch (const std::bad_alloc &) {
  }
}

void WriteSessionCallResults(SessionContext &session, const CallRow &, int result,
                             const KQStatusList *status, const RecordedValue *outputs,
                             std::size_t count) {
  if (!session.recordingOn) return;
  try {
    ResultsSection section(session, result);
    for (std::size_t i = 0; i < count; ++i) {
      const RecordedValue &output = outputs[i];
      // Only a server name list output is printed, and only when the section wants structures.
      // Other outputs are passed over.
      if (output.type == TypeTag<KQServerNameList>() && output.value != nullptr &&
          section.WantsStructures())
        PrintServerNameList(section.out(), output.label, "   ",
                            static_cast<const KQServerNameList *>(output.value));
    }
    section.Close(status);
  } catch (const std::bad_alloc &) {
  }
}

}  // namespace kq::recording
