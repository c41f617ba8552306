/*
 * Writes the results sections of recorded calls. A ResultsSection writes its title and return code
 * into its own RecordingOutput, bound to the session's results file, as soon as it is built. The
 * caller then adds any returned structures, and Close adds the status list and the call times and
 * flushes. WriteCallResults and WriteSetGetEntryResults write a whole section at once and catch
 * bad_alloc, so recording does not fail the call.
 */
#include "recording/results_section.h"

#include <new>

#include "recording/call_timing.h"
#include "recording/print_scalars.h"
#include "recording/recording_files.h"
#include "recording/recording_flags.h"
#include "session/core/session_context.h"

namespace kq::recording {

void PrintResultsHeader(RecordingOutput &out, const char *callName) {
  out.Format("\n   %s results\n", callName != nullptr ? callName : "");
}

void PrintReturnCode(RecordingOutput &out, int result) {
  static constexpr const char *kWords[] = {"OK", "WARNING", "ERROR", "FATAL", "BAD STATUS"};
  out.Append("Return Code: ");
  // Result 2 prints "ERROR"; -1 or 5 falls outside the table and prints "<unknown return>".
  out.Append(result >= 0 && result <= 4 ? kWords[result] : "<unknown return>");
  out.Append("\n");
}

void PrintStatusStruct(RecordingOutput &out, const KQStatusStruct &status) {
  static constexpr const char *kTypes[] = {"NOTE", "WARNING", "ERROR"};
  out.Append("Status Struct:\n");
  // A type beyond the table, such as 3, prints "<unknown type = 3>" instead of indexing past it.
  if (status.messageType <= 2)
    out.Format("   Message type: %s\n", kTypes[status.messageType]);
  else
    out.Format("   Message type: <unknown type = %u>\n", status.messageType);
  PrintInteger(out, "   Message number:", status.messageNum);
  PrintText(out, "   Message:", status.messageText);
  PrintText(out, "   Appended:", status.appendedText);
}

void PrintStatusList(RecordingOutput &out, const KQStatusList *status) {
  // A null list or null items counts as zero, so "Status List: 0 items" is still written.
  const uint32_t count = status != nullptr && status->items != nullptr ? status->numItems : 0;
  out.Format("Status List: %u items\n", count);
  for (uint32_t i = 0; i < count; ++i) PrintStatusStruct(out, status->items[i]);
}

ResultsSection::ResultsSection(SessionContext &session, int result)
    : ResultsSection(session, result, session.recordedCallName) {}

ResultsSection::ResultsSection(SessionContext &session, int result, const char *title)
    : session_(session), out_(ResultsTarget(session)), result_(result) {
  PrintResultsHeader(out_, title);
  PrintReturnCode(out_, result);
}

ResultsSection::~ResultsSection() {
  // A section left open by running out of memory still ends its call's
  // timing, so the next call is not taken for a nested one.
  try {
    // A section never closed explicitly writes an empty status list here, because withStatus
    // defaults to true.
    Close(nullptr);
  } catch (const std::bad_alloc &) {
  }
}

bool ResultsSection::StructuresAllowed() const {
  return (session_.recordingFlags & APILOG_NO_RESULT_STRUCTS) == 0;
}

bool ResultsSection::WantsStructures() const {
  // Only OK and WARNING results qualify.
  return result_ < KQ_MESSAGE_ERROR && StructuresAllowed();
}

void ResultsSection::PrintStatus(const KQStatusList *status) {
  PrintStatusList(out_, status);
}

void ResultsSection::Close(const KQStatusList *status, bool withStatus) {
  // The flag keeps the destructor from writing the status list and times a second time after an
  // explicit Close.
  if (closed_) return;
  closed_ = true;
  if (withStatus) PrintStatusList(out_, status);
  // The times go in before the flush so that they reach the file in the same write as the rest of
  // the section.
  WriteCallTimes(session_, out_);
  out_.Flush();
}

int WriteCallResults(SessionContext &session, int result, const KQStatusList *status) {
  // With recording off no section is built, and the result passes through unchanged.
  if (!session.recordingOn) return result;
  try {
    ResultsSection section(session, result);
    section.Close(status);
  } catch (const std::bad_alloc &) {
  }
  return result;
}

void WriteSetGetEntryResults(SessionContext &session, int result, const KQStatusList *setStatus,
                             const KQStatusList *getStatus) {
  if (!session.recordingOn) return;
  try {
    RecordingOutput out(ResultsTarget(session));
    PrintResultsHeader(out, session.recordedCallName);
    PrintReturnCode(out, result);
    out.Append("seStatus\n");
    PrintStatusList(out, setStatus);
    out.Append("geStatus\n");
    PrintStatusList(out, getStatus);
    // No explicit flush is needed: the destructor of `out` hands the section to the file when the
    // scope ends.
    WriteCallTimes(session, out);
  } catch (const std::bad_alloc &) {
  }
}

}  // namespace kq::recording
