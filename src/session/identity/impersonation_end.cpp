/*
 * Ends an impersonation in two steps. When the copied impersonation carries a server session id,
 * an end-session request goes through a ServerExchange whose statuses land in a list that is
 * thrown away. The record is then freed and the control record's session id is put back. A failed
 * end still frees the record and restores the id.
 */
#include "session/identity/impersonation_end.h"

#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/engine/server_exchange.h"
#include "session/identity/impersonation_records.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

constexpr Queue kQueues[] = {Queue::kAdmin, Queue::kFast, Queue::kList};

// Sends the end of the impersonated server session; true when it went out
// and a reply came back.
bool EndServerSession(SessionContext &session, KQControlStruct *control,
                      const Impersonation &impersonation) {
  OwnedStatusList discarded;
  ServerExchange exchange(*CurrentSessionSeams().rows.setImpersonatedUser, session, control,
                          &discarded.list);
  EndSessionArgs request{};
  // Without a control record the request is not sent at all.
  if (exchange.BuildControl(&request.control) >= KQ_MESSAGE_ERROR) return false;
  CopyText(request.user, sizeof request.user - 1, impersonation.user);
  request.sessionId = static_cast<int32_t>(impersonation.sessionId);
  return exchange.Send(&request, &request.control) != nullptr;
}

}  // namespace

int EndImpersonation(KQControlStruct *control) {
  SessionContext *session = GetSessionContext(control, nullptr);
  if (session == nullptr) return 0;
  Impersonation current{};
  // No impersonation under way, or none ever stored in the session: there is nothing to end, so
  // the call returns 0.
  if (!CurrentImpersonation(*session, *control, &current)) return 0;
  int result = 0;
  if (current.sessionId != 0 && !EndServerSession(*session, control, current))
    result = KQ_MESSAGE_ERROR;
  // The record is looked up again because CurrentImpersonation gives only a copy; a null find
  // makes the free do nothing.
  FreeImpersonationRecord(control, FindImpersonationRecord(control, nullptr));
  // This is the id recorded when the impersonation began; each queue in kQueues then saves it.
  control->sessionId = current.firstSessionId;
  for (Queue queue : kQueues) SaveSessionId(control, queue);
  return result;
}

}  // namespace kq
