// The results file: one section per recorded call, written when the call
// ends. A section is its title ("   <call> results" after an empty line),
// the return code, the structures the call hands back (only for a return
// code below 2, when the caller asked for them and the flags allow it), the
// status list and the call's times.
#ifndef KQ_RECORDING_RESULTS_SECTION_H
#define KQ_RECORDING_RESULTS_SECTION_H

#include "kqapi.h"
#include "recording/recording_output.h"

namespace kq {
struct SessionContext;
}

namespace kq::recording {

void PrintResultsHeader(RecordingOutput &out, const char *callName);
// "Return Code: " and OK, WARNING, ERROR, FATAL, BAD STATUS or
// "<unknown return>".
void PrintReturnCode(RecordingOutput &out, int result);
void PrintStatusStruct(RecordingOutput &out, const KQStatusStruct &status);
void PrintStatusList(RecordingOutput &out, const KQStatusList *status);

// A section under way in the session's results file: the title and the
// return code when it opens; then the caller prints the returned structures
// (when WantsStructures says so); Close writes the status list and the
// times. Written to the file in whole lines when it closes.
class ResultsSection {
 public:
  ResultsSection(SessionContext &session, int result);
  ResultsSection(SessionContext &session, int result, const char *fixedTitle);
  ~ResultsSection();
  ResultsSection(const ResultsSection &) = delete;
  ResultsSection &operator=(const ResultsSection &) = delete;

  RecordingOutput &out() { return out_; }
  // True when the returned structures are to be printed: a result below 2
  // and APILOG_NO_RESULT_STRUCTS clear.
  bool WantsStructures() const;
  // True when APILOG_NO_RESULT_STRUCTS is clear, whatever the result.
  bool StructuresAllowed() const;
  // The status list alone (for a call that prints it before its outputs).
  void PrintStatus(const KQStatusList *status);
  // The status list (unless printed already) and the call times; the
  // section is complete.
  void Close(const KQStatusList *status, bool withStatus = true);

 private:
  SessionContext &session_;
  RecordingOutput out_;
  int result_;
  bool closed_ = false;
};

// The section of a call that hands back nothing else, when recording is on.
// Returns `result` in every case.
int WriteCallResults(SessionContext &session, int result, const KQStatusList *status);
// The section of KQSetGetEntry: the statuses of its set and get parts.
void WriteSetGetEntryResults(SessionContext &session, int result, const KQStatusList *setStatus,
                             const KQStatusList *getStatus);

}  // namespace kq::recording

#endif
