// What a server tells about itself: the load of a server's settings into
// its ServerInfoRecord on first contact, the parsing of its version text,
// and the process-wide list of debug-queue programs servers report.
#ifndef KQ_SESSION_SERVER_INFO_H
#define KQ_SESSION_SERVER_INFO_H

#include <cstdint>

#include "kq/codes.h"
#include "kq/server_info.h"
#include "kq/session.h"
#include "kq/wire_types.h"
#include "session/engine/call_engine.h"

namespace kq {

struct ServerInfoRecord;
struct ServerRecord;
struct SessionContext;

// Items of the server information the session itself needs.
inline constexpr uint32_t kServerLanguageItem = KQ_SERVER_INFO_SERVER_LANGUAGE;
inline constexpr uint32_t kLocalizedServerItem = KQ_SERVER_INFO_LOCALIZED_SERVER;
inline constexpr uint32_t kAlertEventsSchemaItem = KQ_SERVER_INFO_ALERT_EVENTS_SCHEMA;
inline constexpr uint32_t kServerVersionItem = KQ_SERVER_INFO_VERSION;
inline constexpr uint32_t kRequestSizeLimitItem = KQ_SERVER_INFO_RPC_CLIENT_XDR_SIZE_LIMIT;
inline constexpr uint32_t kDebugQueuesItem = KQ_SERVER_INFO_DEBUG_QUEUES;
inline constexpr uint32_t kMaximumAttachmentItem = KQ_SERVER_INFO_KQ_MAXIMUM_ATTACHMENT_SIZE;

inline constexpr int kDebugQueueLimit = 24;
// Time-outs of a session whose server runs the caller's debug queue.
inline constexpr int32_t kDebugQueueTimeout = 86400;

// Reads the settings the session needs into the record, asking again with
// fewer items while the server does not know one (123). On failure the
// record keeps safe defaults. Returns the type of the last request's result.
int LoadServerInfo(SessionContext &session, KQControlStruct *control, ServerInfoRecord *record,
                   CallLockState lock, KQStatusList *status);

// "9.1.02 Patch 003" gives 9, 1, 2, 3; a text that does not parse gives
// four zeros (and the version-7-or-later byte 0).
void ParseServerVersion(const char *text, ServerInfoRecord *record);
// Replaces the process-wide debug-queue list with the programs of a text
// like "390680;390694;".
void ParseDebugQueues(const char *text);
// The list as it stands (at most kDebugQueueLimit entries; 0 ends it).
void CopyDebugQueues(uint32_t (&programs)[kDebugQueueLimit]);
// True when the server's fixed program is one of the debug-queue programs.
bool IsDebugQueueProgram(const ServerRecord *server);

}  // namespace kq

#endif
