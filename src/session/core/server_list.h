// The servers the caller lists for its sessions: the "ServerList"
// configuration value.
#ifndef KQ_SESSION_SERVER_LIST_H
#define KQ_SESSION_SERVER_LIST_H

#include "kq/session.h"

namespace kq {

// Fills `servers` (empty beforehand) with the names of the configuration
// value, each cut to 64 characters; the caller releases the array. Returns
// 0 (an empty list when there is no value), or 2 with 154.
int ReadServerList(KQServerNameList &servers, KQStatusList *status);

}  // namespace kq

#endif
