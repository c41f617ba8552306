// The session-level calls that reach a server: cancelling the session's
// running call, signals, ending the server sessions of a named user, and
// the server's two-digit-year cutoff.
#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "checks/list_checks.h"
#include "kq/admin.h"
#include "kq/codes.h"
#include "kq/release.h"
#include "kq/server_info.h"
#include "session/connections/network_connections.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

constexpr uint32_t kTwoDigitYearCutoffItem = KQ_SERVER_INFO_TWO_DIGIT_YEAR_CUTOFF;
constexpr Queue kQueues[] = {Queue::kAdmin, Queue::kFast, Queue::kList};

// A session of the cancel's own, made from a copy of the caller's control
// record and ended when the object goes. It reaches the caller's server
// where the caller's session does: the port and program the caller fixed
// for it are fixed here too.
class CancelSession {
 public:
  CancelSession(const KQControlStruct &caller, KQStatusList *status) : control_(caller) {
    control_.session = nullptr;
    started_ = KQInitialization(&control_, status);
    control_.sessionId = caller.sessionId;
  }
  ~CancelSession() {
    if (control_.session == nullptr) return;
    OwnedStatusList discarded;
    KQTermination(&control_, &discarded.list);
  }
  CancelSession(const CancelSession &) = delete;
  CancelSession &operator=(const CancelSession &) = delete;

  int started() const { return started_; }
  KQControlStruct &control() { return control_; }

  // Fixes the port and program the caller's session holds for the server.
  void ReachAsCaller(SessionContext &caller, KQStatusList *status) {
    ServerRecord *record = GetServerRecord(&caller, control_.server, false);
    auto *own = static_cast<SessionContext *>(control_.session);
    if (record == nullptr || own == nullptr) return;
    const int port = record->port.load();
    const int program = record->fixedProgram.load();
    if (port != 0 || program != 0) SetServerPort(*own, control_.server, port, program, status);
  }

 private:
  KQControlStruct control_;
  int started_ = 0;
};

int SendCancel(KQControlStruct *control, SessionContext &caller, CancelSession &own,
               KQStatusList *status) {
  // The request travels through the cancel's own session (whose call lock
  // no running call holds) and names the caller's server session.
  api::Frame<calls::KQCancel> call(&own.control(), status);
  if (!call.FindSession()) return call.result();
  own.ReachAsCaller(caller, status);
  call.exchange().set_timeout(caller.normalTimeout);
  ControlArgs *request = call.BuildRequest();
  if (request == nullptr) return call.result();
  request->control.sessionId = static_cast<int32_t>(control->sessionId);
  if (call.Send() == nullptr) return call.result();
  control->sessionId = own.control().sessionId;
  control->operationTime = own.control().operationTime;
  if (KQStatusList *replyStatus = call.exchange().ReplyStatus())
    KQMergeStatusLists(replyStatus, status, status);
  SaveSessionId(control, Queue::kAdmin);
  return FirstStatusType(status);
}

}  // namespace

extern "C" {

KQ_API int KQCancel(KQControlStruct *control, KQStatusList *status) {
  // The caller's session is found (without its call lock, which the call
  // being cancelled holds) once the cancel's own session has started.
  api::Frame<calls::KQCancel> caller(control, status);
  if (!caller.TakeStatusList()) return caller.result();
  if (control == nullptr) {
    caller.FindSession();  // a NULL record names no session: 161, 3
    return caller.result();
  }
  CancelSession own(*control, status);
  if (!caller.FindSession()) return caller.result();
  if (own.started() != 0) return own.started();
  const int checked = checks::CheckControlRecord(caller.session(), control, status);
  if (checked >= KQ_MESSAGE_ERROR) return checked;
  return SendCancel(control, caller.session(), own, status);
}

KQ_API int KQSignal(KQControlStruct *control, KQSignalList *signals, KQStatusList *status) {
  return api::RunCall<calls::KQSignal>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                    [&] { return checks::CheckSignalList(signals, status); }))
      return call.result();
    call.Record(signals);
    SignalArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    if (signals != nullptr) request->signals = *signals;
    if (call.Send() == nullptr) return call.result();
    return call.MergeStatus();
  });
}

KQ_API int KQEndNamedSessions(KQControlStruct *control, const char *user, KQStatusList *status) {
  return api::RunCall<calls::KQEndNamedSessions>(control, status, [&](auto &call) {
    for (Queue queue : kQueues) {
      call.exchange().set_queue(queue);
      EndSessionArgs *request = call.BuildRequest();
      // A queue whose control record cannot be built is skipped: an unfilled
      // record is never sent. Its error stays in the list.
      if (request == nullptr) continue;
      CopyText(request->user, sizeof request->user - 1, user);
      request->sessionId = 0;
      if (call.Send() == nullptr) return int{KQ_MESSAGE_ERROR};
      call.MergeStatus();
      SaveSessionId(control, queue);
    }
    return FirstStatusType(status);
  });
}

KQ_API int KQGetTwoDigitYearCutoff(KQControlStruct *control, int *cutoff, KQStatusList *status) {
  return api::RunCall<calls::KQGetTwoDigitYearCutoff>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    RPCControlStruct record;
    if (!call.BuildControl(&record)) return call.result();
    uint32_t item = kTwoDigitYearCutoffItem;
    KQServerInfoRequestList items{1, &item};
    KQServerInfoList info{};
    const int result = KQGetServerInfo(control, &items, &info, status);
    int answer = result;
    if (result < KQ_MESSAGE_ERROR && info.numItems == 1 &&
        info.items[0].operation == kTwoDigitYearCutoffItem &&
        info.items[0].value.dataType == KQ_DATA_TYPE_INTEGER) {
      const int32_t year = info.items[0].value.u.intVal;
      if (cutoff != nullptr) *cutoff = year;
      ServerInfoRecord *server = FindServerInfo(&call.session(), control->server);
      if (server != nullptr && server->twoDigitYearCutoff == -1) server->twoDigitYearCutoff = year;
      answer = 0;
    }
    FreeKQServerInfoList(&info, 0);
    return answer;
  });
}

}  // extern "C"
