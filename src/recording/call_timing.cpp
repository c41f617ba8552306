/*
 * Times recorded calls and tracks, in the session, which recorded call is open. StartCallTiming
 * opens a call, or nests it inside the open one, stores its start and may write a pause record.
 * WriteCallTimes prints the times at the foot of the results section, keeps an outer call's finish
 * for the next pause and closes the call. Each StartCallTiming needs one WriteCallTimes after it,
 * or the session stays marked as inside a call.
 */
#include "recording/call_timing.h"

#include <ctime>

#include "platform/clock.h"
#include "recording/recording_flags.h"
#include "session/core/session_context.h"

namespace kq::recording {
namespace {

timeval Now() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return now;
}

constexpr int32_t kMicrosecondsPerSecond = 1000000;

}  // namespace

// Borrows a second when the microsecond difference is negative, then rounds to the chosen unit.
// Example: previous end 10.900000 and start 12.100000 give 2 s and -800000 µs, borrowed to 1 s and
// 200000 µs; that is 1 in seconds and 1200 in milliseconds.
int32_t PauseLength(const timeval &previousEnd, const timeval &start, uint32_t flags) {
  int32_t seconds = static_cast<int32_t>(start.tv_sec - previousEnd.tv_sec);
  int32_t microseconds = static_cast<int32_t>(start.tv_usec - previousEnd.tv_usec);
  if (microseconds < 0) {
    microseconds += kMicrosecondsPerSecond;
    --seconds;
  }
  if ((flags & APILOG_PAUSE_SECONDS) != 0)
    return seconds + (microseconds + kMicrosecondsPerSecond / 2) / kMicrosecondsPerSecond;
  if ((flags & APILOG_PAUSE_MILLISECONDS) != 0) return seconds * 1000 + (microseconds + 500) / 1000;
  return 0;
}

std::string LocalTimeText(const timeval &time) {
  // A fraction above half a second rounds up to the next second; if the local-time conversion
  // fails, the returned text stays empty.
  std::time_t second = time.tv_sec + (time.tv_usec > kMicrosecondsPerSecond / 2 ? 1 : 0);
  std::tm local{};
  char text[64] = {};
  if (platform::LocalTime(second, &local))
    std::strftime(text, sizeof text, "%a %b %d %Y %H:%M:%S", &local);
  return text;
}

void StartCallTiming(SessionContext &session, RecordingOutput &command, const char *callName,
                     bool pauseRecord) {
  session.nestedCall = session.recordedCallOpen;
  if (session.nestedCall)
    session.outerCallName = session.recordedCallName;
  else
    session.recordedCallOpen = true;
  if (callName != nullptr) session.recordedCallName = callName;

  const uint32_t flags = session.recordingFlags;
  if ((flags & kTimingFlags) == 0) return;
  timeval now = Now();
  if (session.nestedCall) {
    session.nestedCallStart = now;
    return;
  }
  session.callStart = now;
  if (!pauseRecord) return;
  int32_t pause = PauseLength(session.previousCallEnd, now, flags);
  // Pauses are measured only between outer calls, from the previousCallEnd that the last outer
  // WriteCallTimes stored; a pause that rounds to zero or less writes nothing.
  if (pause <= 0) return;
  if ((flags & APILOG_PAUSE_SECONDS) != 0)
    command.Format("#\n# (Pause)\n#\nst\n%d\n", pause);
  else if ((flags & APILOG_PAUSE_MILLISECONDS) != 0)
    command.Format("#\n# (Pause)\n#\nmsst\n%d\n", pause);
}

void WriteCallTimes(SessionContext &session, RecordingOutput &results) {
  const uint32_t flags = session.recordingFlags;
  const bool nested = session.nestedCall;
  if ((flags & kTimingFlags) != 0) {
    timeval finish = Now();
    timeval start = nested ? session.nestedCallStart : session.callStart;
    // A section without a timed start of its own (the call opened none)
    // shows the finish as its start rather than the first second of 1970.
    if (start.tv_sec == 0 && start.tv_usec == 0) start = finish;
    if ((flags & APILOG_CALL_TIMES) != 0) {
      results.Format("Start Time:    %u.%06u (%s)\n", static_cast<unsigned>(start.tv_sec),
                     static_cast<unsigned>(start.tv_usec), LocalTimeText(start).c_str());
      results.Format("Finish Time:   %u.%06u (%s)\n", static_cast<unsigned>(finish.tv_sec),
                     static_cast<unsigned>(finish.tv_usec), LocalTimeText(finish).c_str());
      double elapsed = (static_cast<double>(finish.tv_sec) + finish.tv_usec * 0.000001) -
                       (static_cast<double>(start.tv_sec) + start.tv_usec * 0.000001);
      results.Format("Elapsed Time:  %f\n", elapsed);
    }
    if (!nested) {
      session.callStart = timeval{};
      session.previousCallEnd = finish;
    }
  }
  // This runs whether or not timing flags are set, so the open or nested call is closed either
  // way.
  if (nested) {
    session.nestedCall = false;
    session.recordedCallName = session.outerCallName;
  } else {
    session.recordedCallOpen = false;
  }
  if ((flags & APILOG_SINGLE_FILE) != 0) results.Append("\n");
}

}  // namespace kq::recording
