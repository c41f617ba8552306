/*
 * Puts the new server name into the copied control record, and zeroes the whole record when the
 * object goes.
 */
#include "api/server_switch.h"

#include <openssl/crypto.h>

#include "session/connections/server_records.h"

namespace kq::api {

ServerSwitch::ServerSwitch(const KQControlStruct &caller, std::string_view server)
    : control_(caller) {
  control_.sessionId = 0;
  // Longer names are cut to kServerNameLength characters, with the terminator written after them.
  const std::size_t length = server.size() < kServerNameLength ? server.size() : kServerNameLength;
  server.copy(control_.server, length);
  control_.server[length] = '\0';
}

ServerSwitch::~ServerSwitch() {
  OPENSSL_cleanse(&control_, sizeof control_);
}

}  // namespace kq::api
