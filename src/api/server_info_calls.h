// The server-information call (procedure 36): the exported KQGetServerInfo,
// and the same request that first contact sends to learn a new server's
// settings.
#ifndef KQ_API_SERVER_INFO_CALLS_H
#define KQ_API_SERVER_INFO_CALLS_H

#include "kq/server_info.h"
#include "kq/session.h"
#include "session/engine/call_engine.h"

namespace kq::api {

// Asks the control record's server for the items on behalf of the library
// (no request properties; recorded as KQGetServerInfo). The reply's list
// moves to `result` (its count cleared first); the caller releases it with
// FreeKQServerInfoList. Returns the type of the first status (0 when none),
// 2 on failure, 3 without a session, 4 without a status list.
// First contact reaches it through the session seams.
int FetchServerInfo(KQControlStruct *control, const KQServerInfoRequestList &items,
                    KQServerInfoList &result, const CallLockState &lock, KQStatusList *status);

}  // namespace kq::api

#endif
