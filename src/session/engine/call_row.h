// What the call table (tools/procedures/call_table.py, generated into
// calls/call_table.h) says of one call of the library: its procedure and the
// stub it hands the call engine, the queue and time-out it runs with, its
// recorder and whether a bulk entry transaction may hold it back.
#ifndef KQ_SESSION_CALL_ROW_H
#define KQ_SESSION_CALL_ROW_H

#include <cstdint>

#include "session/connections/queue.h"
#include "stubs/client_stub.h"

namespace kq {

struct SessionContext;
namespace recording {
struct RecorderRow;
}

// Which of the session's time-outs a call runs with.
enum class TimeoutKind : uint8_t {
  kNone,    // the call sends nothing
  kNormal,  // the session's three time-outs (KQAPITIMEOUTS)
  kLong,
  kExtraLong,
  kExport,  // the greater of 28800 seconds and the extra-long time-out
  kFixed,   // a number of seconds of its own
};

// What becomes of the session id and operation time of a reply's control
// record.
enum class ReplyIds : uint8_t {
  kTake,  // copied into the caller's control record from every reply
  kKeep,  // never: the caller's record keeps its own
  // The call copies them itself, unless the reply sends it to another
  // server.
  kUnlessRedirected,
};

struct CallTimeout {
  TimeoutKind kind;
  int32_t seconds;  // kFixed only
};

struct CallRow {
  const char *name;    // "KQGetEntry"
  uint32_t procedure;  // 0: the call sends no procedure of its own
  ClientStub stub;     // the stub handed to the call engine, or null
  Queue queue;         // the queue the request goes on
  Queue controlQueue;  // the queue its control record is built for
  bool keepsSessionId;
  Queue sessionIdQueue;  // whose login keeps the reply's session id
  CallTimeout timeout;
  int32_t timeoutMessage;  // 92, 93 or 94; 0 when the call sends nothing
  // What the call writes to the command file when recording, or null.
  const recording::RecorderRow *recorder;
  uint8_t bulkRecordType;  // 1 to 7: queued in an open bulk transaction
  bool writesResults;      // a results section when recording
  bool sendsProperties;    // the request carries the request properties
  ReplyIds replyIds;
};

// The time-out of a call of the row in the session, in seconds.
int32_t CallTimeoutSeconds(const SessionContext &session, const CallTimeout &timeout);

}  // namespace kq

#endif
