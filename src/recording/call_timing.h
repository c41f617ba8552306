// The timing of recorded calls: the pause records of the command file and
// the start, finish and elapsed times that end a results section; and which
// recorded call is open, so that a call made inside another one (nested)
// keeps the outer call's name for the outer section.
#ifndef KQ_RECORDING_CALL_TIMING_H
#define KQ_RECORDING_CALL_TIMING_H

#include <sys/time.h>

#include <cstdint>
#include <string>

#include "recording/recording_output.h"

namespace kq {
struct SessionContext;
}

namespace kq::recording {

// Opens a recorded call named `callName` (a static text; null keeps the name
// of the last recorded call, for calls that write a results section without
// a record). A call that starts while another is open is nested: the outer
// call's name comes back when the nested call's section ends. With any of
// the timing flags set the start is taken and, when `pauseRecord` is set and
// the call is not nested, the pause since the last outer call ended goes to
// `command` as a pause record.
void StartCallTiming(SessionContext &session, RecordingOutput &command, const char *callName,
                     bool pauseRecord);

// Ends the open recorded call at the foot of its section in `results`: the
// three time lines under APILOG_CALL_TIMES, and the empty line that ends
// every section under APILOG_SINGLE_FILE.
void WriteCallTimes(SessionContext &session, RecordingOutput &results);

// The pause between `previousEnd` and `start` in the unit the flags choose
// (seconds under APILOG_PAUSE_SECONDS, else milliseconds under
// APILOG_PAUSE_MILLISECONDS; halves round up); 0 without either flag.
int32_t PauseLength(const timeval &previousEnd, const timeval &start, uint32_t flags);

// "%a %b %d %Y %H:%M:%S" of the local time of the second nearest to `time`
// (the second after it when the microseconds are above 500000).
std::string LocalTimeText(const timeval &time);

}  // namespace kq::recording

#endif
