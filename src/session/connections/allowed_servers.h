// The servers the library may reach on its own initiative. When a server
// answers that a command must run on another server, or a definition names
// the server a menu reads from, the library would log in there with the
// caller's user and password. It does so only for a server the caller has
// allowed: one named in the "ServerList" configuration value, one the caller
// gave to KQSetServerPort in this session, or one this session has already
// logged in to. Any other server is never contacted, so no credential, in
// any form, leaves for a server another server named.
//
// Names are compared as host names are, without regard to case, and only
// names of at most 64 characters (a server name's limit) can be allowed.
#ifndef KQ_SESSION_ALLOWED_SERVERS_H
#define KQ_SESSION_ALLOWED_SERVERS_H

#include <string_view>

namespace kq {

struct SessionContext;

// True when the session may reach `server` for the caller (see above).
// Reads the configuration value on each call; takes no session lock.
bool IsAllowedServer(SessionContext &session, std::string_view server);

}  // namespace kq

#endif
