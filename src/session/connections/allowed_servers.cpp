/*
 * Decides whether a server name may be contacted. A name must be 1 to kServerNameLength bytes with
 * no NUL byte. It then passes when IsKnownServer accepts it for the session, or when a
 * case-insensitive match appears in the list that ReadServerList returns.
 */
#include "session/connections/allowed_servers.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "session/connections/server_records.h"
#include "session/core/server_list.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

// A read status at or above KQ_MESSAGE_ERROR counts as not listed. A match needs equal length as
// well as strncasecmp, so "hostA" never matches "hostAB".
bool InServerList(std::string_view server) {
  KQServerNameList servers{};
  OwnedStatusList status;
  if (ReadServerList(servers, &status.list) >= KQ_MESSAGE_ERROR) return false;
  bool found = false;
  for (unsigned i = 0; i < servers.numItems && !found; ++i) {
    const char *name = servers.items[i];
    found =
        std::strlen(name) == server.size() && strncasecmp(name, server.data(), server.size()) == 0;
  }
  std::free(servers.items);
  return found;
}

}  // namespace

bool IsAllowedServer(SessionContext &session, std::string_view server) {
  if (server.empty() || server.size() > kServerNameLength ||
      server.find('\0') != std::string_view::npos)
    return false;
  char name[kServerNameLength + 1] = {};
  server.copy(name, server.size());
  return IsKnownServer(&session, name) || InServerList(server);
}

}  // namespace kq
