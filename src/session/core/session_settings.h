// The session settings read from the environment when a session starts.
#ifndef KQ_SESSION_SESSION_SETTINGS_H
#define KQ_SESSION_SESSION_SETTINGS_H

#include <cstdint>

#include "kq/session.h"

namespace kq {

struct SessionContext;

// Bounds of the chunk size of large replies; outside them the default holds.
inline constexpr int32_t kSmallestResponseChunkSize = 4096;
inline constexpr int32_t kLargestResponseChunkSize = 10000000;

// KQAPITIMEOUTS: up to three numbers separated by ':' or ';' replace the
// normal, long and extra-long time-outs position by position; a number that
// is not above 0 keeps its default.
void ReadApiTimeouts(SessionContext &session);

// KQOVERLAYGROUPS: the first two texts separated by ':' or ';', each cut to
// 254 characters; unset, both are empty.
void ReadOverlayGroups(SessionContext &session);

// KQAPILOGGING, KQRPC_RESPONSE_SIZE, KQRPC and KQTCPPORT (or the names that
// catalogue set 255 gives them), the transport kind and whether encryption
// is required (KQREQUIRE_ENCRYPTION or the configuration value
// RequireEncryption). Starts recording
// when asked. Returns the type of the first status (1 after a refused
// program or port), 3 for an invalid session and 4 without a status list.
int ReadSessionSettings(KQControlStruct *control, const char *commandFile, const char *resultsFile,
                        KQStatusList *status);

// The number of sessions that started with recording on; tests reset it.
void ResetRecordingFileCounter();

}  // namespace kq

#endif
