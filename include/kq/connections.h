/* Where a session reaches its servers: a fixed port and program per server,
 * and closing a session's connections. */
#ifndef KQ_CONNECTIONS_H
#define KQ_CONNECTIONS_H

#include "kq/core_types.h"
#include "kq/export.h"
#include "kq/session.h"

KQ_BEGIN_DECLS

/* Sets the TCP port (0: ask the port mapper) and the program (0: none, or
 * 390600, 390619 to 390669, 390680 to 390694) of a server for the session.
 * The port is used only while the session has no KQTCPPORT: a session
 * started with KQTCPPORT set to a port other than 0 reaches every server at
 * that port, whatever port is given here. Returns 0, 2 (8201 program
 * refused, 8202 port out of range), 3 without a valid session, 4 without a
 * status list. Cached connections to the server are dropped when the
 * setting changes. */
KQ_API int KQSetServerPort(KQControlStruct *control, const char *server, int port, int program,
                           KQStatusList *status);

/* Closes the session's connections to the control record's server. May be
 * called while another thread's call on the session runs: that call then
 * fails, and the next call opens new connections. Returns 0, 2, 3 or 4. */
KQ_API int KQCloseNetworkConnections(KQControlStruct *control, KQStatusList *status);

KQ_END_DECLS

#endif
