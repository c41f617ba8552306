// Connects the wire filters to the calling thread's current session: the
// filters see a session only through its WireSessionView.
#ifndef KQ_SESSION_SESSION_WIRE_VIEW_H
#define KQ_SESSION_SESSION_WIRE_VIEW_H

namespace kq {

struct SessionContext;

// Prepares a new session's view (the version of its current server record).
void InitSessionWireView(SessionContext *session);

// Makes the filters find the thread's current session. Called once when the
// library is loaded; tests that install a view of their own put this back.
void InstallSessionWireLookup();

}  // namespace kq

#endif
