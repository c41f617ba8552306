// The version the wire filters code a session's records for: that of its
// current server record.
#ifndef KQ_SESSION_CONNECTIONS_SERVER_VERSION_VIEW_H
#define KQ_SESSION_CONNECTIONS_SERVER_VERSION_VIEW_H

namespace kq {

struct SessionContext;

// Prepares a new session's wire view: the filters read the negotiated
// version of its current server record (the newest version before any
// server is looked up).
void InitSessionWireView(SessionContext *session);

}  // namespace kq

#endif
