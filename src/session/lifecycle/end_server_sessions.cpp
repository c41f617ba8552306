#include "session/lifecycle/end_server_sessions.h"

#include <openssl/crypto.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/message_numbers.h"
#include "platform/xdr_runtime.h"
#include "session/connections/network_connections.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/engine/server_exchange.h"
#include "session/first_contact/control_record_builder.h"
#include "session/identity/impersonation_end.h"
#include "session/status/status_list.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq {
namespace {

constexpr int kListConnection = 2;

// Sends one end-session call for the id; its outcome is not looked at.
void SendEndSession(ServerExchange &exchange, EndSessionArgs &args, uint32_t sessionId) {
  args.sessionId = static_cast<int32_t>(sessionId);
  exchange.Send(&args, &args.control);
}

void EndLoginSessions(SessionContext &session, KQControlStruct *control, int index,
                      LoginRecord &login) {
  control->sessionId = login.sessionId;
  CopyText(control->user, sizeof control->user - 1, login.user);
  CopyText(control->password, sizeof control->password - 1, login.password);
  CopyText(control->server, sizeof control->server - 1, login.server);
  CopyText(control->authString, sizeof control->authString - 1, login.authentication);

  OwnedStatusList status;
  ServerExchange exchange(*CurrentSessionSeams().rows.termination, session, control, &status.list);
  exchange.set_queue(QueueOfConnection(index));
  EndSessionArgs args{};
  exchange.BuildControl(&args.control);
  CopyText(args.user, sizeof args.user - 1, control->user);
  if (index != kListConnection) {
    if (login.sessionId != 0) SendEndSession(exchange, args, login.sessionId);
    return;
  }
  for (int32_t id : login.listSessionIds) {
    if (id == -1) continue;
    if (id != 0) SendEndSession(exchange, args, static_cast<uint32_t>(id));
    exchange.Release();
    CloseQueueClient(control, kListConnection);
  }
}

}  // namespace

int EndServerSessions(KQControlStruct *control, KQStatusList *status) {
  if (status == nullptr) return 0;
  EmptyStatusList(status);
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) {
    FreeKQStatusList(status, 0);
    return 0;
  }
  // An impersonation still in force ends first, its server session with it.
  if (control->sessionId != 0) EndImpersonation(control);
  if (session->callerManagedSessionIds) {
    // The caller keeps the session ids; only the one it names ends.
    if (control->sessionId == 0) return 0;
    EndSessionArgs args{};
    args.control.sessionId = static_cast<int32_t>(control->sessionId);
    args.control.user = control->user;
    args.control.clientKind = static_cast<uint32_t>(session->clientKind);
    const char *client = FormatClientString(control, status);
    args.control.clientString.type = 7;
    args.control.clientString.numItems = static_cast<uint32_t>(std::strlen(client) + 1);
    args.control.clientString.bytes = reinterpret_cast<unsigned char *>(const_cast<char *>(client));
    // The password travels in its protected form, never in the clear.
    char password[kProtectedPasswordSize] = {};
    if (ProtectPasswordInto(control->password, kNewestProtocolVersion, control->operationTime,
                            password, status))
      args.control.password = password;
    CopyText(args.user, sizeof args.user - 1, control->user);
    ServerExchange exchange(*CurrentSessionSeams().rows.termination, *session, control, status);
    exchange.set_queue(Queue::kFast);
    SendEndSession(exchange, args, control->sessionId);
    exchange.Release();
    OPENSSL_cleanse(password, sizeof password);
    FreeKQStatusList(status, 0);
    return 0;
  }

  for (int index = 0; index < kConnectionCount; ++index) {
    // The logins as they stand: a login the builds below may add is not
    // ended, only released with the rest.
    std::vector<LoginRecord *> logins;
    try {
      for (LoginRecord *login = session->logins[index]; login != nullptr; login = login->next)
        logins.push_back(login);
    } catch (const std::bad_alloc &) {
      // Without memory for the list the logins are only released below.
      logins.clear();
    }
    for (LoginRecord *login : logins) {
      EndLoginSessions(*session, control, index, *login);
      // Unlinks it (and clears the queue's current login when it is this one).
      RemoveLoginRecord(session, index, login);
    }
    session->currentLogin[index] = nullptr;
    DestroyQueueClient(session, index);
  }
  ReleaseConnectionRecords(*session);
  FreeKQStatusList(status, 0);
  return 0;
}

void EndSessionsAtTermination(SessionContext &, KQControlStruct *control) {
  OwnedStatusList status;
  EndServerSessions(control, &status.list);
}

}  // namespace kq
