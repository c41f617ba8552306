#include "recording/session_recording.h"

#include <new>

#include "recording/command_lines.h"
#include "recording/print_scalars.h"
#include "recording/recording_files.h"
#include "recording/results_section.h"
#include "session/core/session_context.h"

namespace kq::recording {
namespace {

struct SessionCallRow {
  const char *name;
  const char *command;
};

constexpr SessionCallRow RowOf(RecordedCall call) {
  switch (call) {
    case RecordedCall::kInitialization:
      return {"KQInitialization", "init"};
    case RecordedCall::kTermination:
      return {"KQTermination", "term"};
    case RecordedCall::kListServer:
      return {"KQGetListServer", "svr"};
  }
  return {"", ""};
}

}  // namespace

void RecordSessionCall(SessionContext &session, RecordedCall call) {
  if (!session.recordingOn) return;
  try {
    RecordingOutput out(CommandTarget(session));
    SessionCallRow row = RowOf(call);
    WriteCommandHeader(session, out, row.name, row.command);
  } catch (const std::bad_alloc &) {
  }
}

void WriteSessionCallResults(SessionContext &session, RecordedCall call, int result,
                             const KQStatusList *status, const KQServerNameList *servers) {
  if (!session.recordingOn) return;
  try {
    ResultsSection section(session, result);
    if (call == RecordedCall::kListServer && servers != nullptr && section.WantsStructures())
      PrintServerNameList(section.out(), "Server List:", "   ", servers);
    section.Close(status);
  } catch (const std::bad_alloc &) {
  }
}

}  // namespace kq::recording
