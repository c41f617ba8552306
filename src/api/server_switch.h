// A control record for another server than the caller's: a copy of the
// caller's record (its session, user and password among it) with the
// session id 0 and the other server's name. The library makes one when a
// server or a definition names the server a step must run on; it is used
// only for a server the caller allowed (session/connections/
// allowed_servers.h). The copy holds the caller's password, so it is wiped
// when it goes.
#ifndef KQ_API_SERVER_SWITCH_H
#define KQ_API_SERVER_SWITCH_H

#include <string_view>

#include "kq/session.h"

namespace kq::api {

class ServerSwitch {
 public:
  // `server` is cut to a server name's 64 characters.
  ServerSwitch(const KQControlStruct &caller, std::string_view server);
  ~ServerSwitch();
  ServerSwitch(const ServerSwitch &) = delete;
  ServerSwitch &operator=(const ServerSwitch &) = delete;

  KQControlStruct *control() { return &control_; }

 private:
  KQControlStruct control_;
};

}  // namespace kq::api

#endif
