/*
 * Writes timestamped API log lines and the server's client-log notes to the caller's log stream,
 * and takes such notes out of replies. Each write first checks that a log-type mask bit is on, the
 * write option is set and a stream exists. The control-record overloads only find the session and
 * return 0 for an invalid one without adding a status. The stream is flushed after each write.
 */
#include "session/engine/api_log.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

bool LogSwitchedOn(const SessionContext &session) {
  return (session.logTypeMask & kApiLogMaskBits) != 0;
}

}  // namespace

std::size_t FormatApiLogLine(char *buffer, std::size_t size, time_t seconds, long microseconds,
                             const char *text) {
  tm local{};
  localtime_r(&seconds, &local);
  char date[kApiLogDateSize];
  // A failed strftime leaves the date empty rather than undefined.
  if (std::strftime(date, sizeof date, "%a %b %d %Y %H:%M:%S", &local) == 0) date[0] = '\0';
  // The fraction is in units of 100 microseconds: 123456 µs prints as .1234.
  int length = std::snprintf(buffer, size, "<CLAT> /* %s.%04d */%s\n", date,
                             static_cast<int>(microseconds / 100), text);
  if (length < 0) return 0;
  // snprintf reports the untruncated length. Clamping it to size - 1 makes the caller write only
  // what the buffer holds, so a text too long for 256 bytes loses its tail and its line end.
  return std::min(static_cast<std::size_t>(length), size - 1);
}

int WriteApiLogLine(KQControlStruct *control, const char *text, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, nullptr);
  return session != nullptr ? WriteApiLogLine(*session, text, status) : 0;
}

int WriteApiLogLine(SessionContext &sessionRecord, const char *text, KQStatusList *status) {
  SessionContext *session = &sessionRecord;
  if (!LogSwitchedOn(*session) || (session->logOptions & kApiLogOptionWrite) == 0 ||
      session->logStream == nullptr || text == nullptr || text[0] == '\0')
    return 0;
  timeval now{};
  gettimeofday(&now, nullptr);
  char line[kApiLogLineSize];
  std::size_t length = FormatApiLogLine(line, sizeof line, now.tv_sec, now.tv_usec, text);
  if (std::fwrite(line, 1, length, session->logStream) != length)
    return AddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_API_LOG_WRITE_FAILED, nullptr);
  std::fflush(session->logStream);
  return 0;
}

int WriteStatusToApiLog(KQControlStruct *control, KQStatusList *replyStatus) {
  if (replyStatus == nullptr) return 0;
  SessionContext *session = GetSessionContext(control, nullptr);
  return session != nullptr ? WriteStatusToApiLog(*session, replyStatus) : 0;
}

int WriteStatusToApiLog(SessionContext &sessionRecord, KQStatusList *replyStatus) {
  SessionContext *session = &sessionRecord;
  if (replyStatus == nullptr || !LogSwitchedOn(*session)) return 0;
  if (replyStatus->items == nullptr) return 0;
  // numItems doubles as the not-found mark; only the first KQ_NOTE_CLIENT_LOG_TEXT note is
  // handled.
  unsigned found = replyStatus->numItems;
  for (unsigned i = 0; i < replyStatus->numItems; ++i) {
    const KQStatusStruct &entry = replyStatus->items[i];
    if (entry.messageType == KQ_MESSAGE_NOTE && entry.messageNum == KQ_NOTE_CLIENT_LOG_TEXT) {
      found = i;
      break;
    }
  }
  if (found == replyStatus->numItems) return 0;

  int result = 0;
  KQStatusStruct &note = replyStatus->items[found];
  if ((session->logOptions & kApiLogOptionWrite) != 0 && session->logStream != nullptr &&
      note.messageText != nullptr && note.messageText[0] != '\0') {
    std::size_t length = std::strlen(note.messageText);
    if (std::fwrite(note.messageText, 1, length, session->logStream) != length)
      result = KQ_WARN_API_LOG_WRITE_FAILED;
    else
      std::fflush(session->logStream);
  }
  // The note's texts are freed and later entries are shifted down one place. With three items and
  // the note at 0, two entries move and numItems becomes 2. A list left empty frees its array,
  // which is then set to null.
  if ((session->logOptions & kApiLogOptionKeepNotes) == 0) {
    std::free(note.messageText);
    std::free(note.appendedText);
    unsigned last = replyStatus->numItems - 1;
    std::memmove(&replyStatus->items[found], &replyStatus->items[found + 1],
                 (last - found) * sizeof(KQStatusStruct));
    replyStatus->numItems = last;
    if (last == 0) {
      std::free(replyStatus->items);
      replyStatus->items = nullptr;
    }
  }
  // The warning goes to the reply's list after the note left it, so it
  // cannot be taken for the note.
  if (result != 0) return AddStatus(replyStatus, KQ_MESSAGE_WARNING, result, nullptr);
  return 0;
}

}  // namespace kq
