/* kqapi: client library of the workflow and request-tracking server.
 *
 * The one public header. Usable from C and C++. Every call that reaches a
 * server takes the caller's KQControlStruct first and a KQStatusList last and
 * returns the message type of the first status (0 success, 1 warning,
 * 2 error, 3 fatal, 4 no status list). Structures a call returns belong to
 * the caller, who releases them with the FreeKQ... functions. */
#ifndef KQAPI_H
#define KQAPI_H

#include "kq/connections.h"
#include "kq/core_types.h"
#include "kq/crypto.h"
#include "kq/export.h"
#include "kq/heap.h"
#include "kq/release.h"
#include "kq/server_info.h"
#include "kq/session.h"
#include "kq/wire_types.h"

#endif
