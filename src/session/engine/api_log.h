// The API log: lines the caller asked for with KQSetLogging, written to the
// caller's stream around every server call, and the server's notes for the
// client's log (message 8914) taken out of a reply.
#ifndef KQ_SESSION_API_LOG_H
#define KQ_SESSION_API_LOG_H

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "kq/session.h"

namespace kq {

struct SessionContext;

// Log-type mask bits that switch the API log on, and option bits.
inline constexpr uint32_t kApiLogMaskBits = 0x01 | 0x02 | 0x10;
inline constexpr uint32_t kApiLogOptionWrite = 0x01;
inline constexpr uint32_t kApiLogOptionKeepNotes = 0x02;
// Longest log line and date text.
inline constexpr std::size_t kApiLogLineSize = 256;
inline constexpr std::size_t kApiLogDateSize = 32;

// Writes "<CLAT> /* date.fraction */text" and a line end to the session's
// log stream as one block when the log is on. Returns 0, or the result of
// adding warning 8915 when the write failed.
int WriteApiLogLine(KQControlStruct *control, const char *text, KQStatusList *status);
// The same for a session its caller has found.
int WriteApiLogLine(SessionContext &session, const char *text, KQStatusList *status);

// The line for a time of day (seconds, microseconds) in local time; exposed
// so that its format can be checked.
std::size_t FormatApiLogLine(char *buffer, std::size_t size, time_t seconds, long microseconds,
                             const char *text);

// Writes the reply's first server note 8914 to the log stream and, unless
// the options keep notes, removes it from the reply's list. Returns 0, or
// the result of adding warning 8915 to the reply's list.
int WriteStatusToApiLog(KQControlStruct *control, KQStatusList *replyStatus);
int WriteStatusToApiLog(SessionContext &session, KQStatusList *replyStatus);

}  // namespace kq

#endif
