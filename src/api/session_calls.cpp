// The exported calls of a session: its start and end, the caller's
// callbacks, where a server is reached, closing the connections, the servers
// the caller lists, and the control record that leads every request with the
// character sets it settles.
#include "api/call_frame.h"
#include "checks/control_checks.h"
#include "kq/connections.h"
#include "kq/server_info.h"
#include "platform/charset.h"
#include "platform/message_numbers.h"
#include "session/connections/network_connections.h"
#include "session/core/server_list.h"
#include "session/first_contact/control_record_builder.h"
#include "session/lifecycle/session_lifecycle.h"
#include "wire/status_text.h"

using namespace kq;

namespace {

// The queue a caller names by number: any number other than the
// administration and the fast queue's is the list queue.
Queue QueueOfNumber(int queue) {
  switch (queue) {
    case 0:
      return Queue::kAdmin;
    case 1:
      return Queue::kFast;
    default:
      return Queue::kList;
  }
}

// The character-set name the control record's server was spoken to in, or
// the client's: the control record is built for the list queue (which
// connects and logs in on first use) and the name of the set it settled is
// reported.
template <class Call>
int ReportCharSet(KQControlStruct *control, char *name, KQStatusList *status, bool server) {
  if (name != nullptr) name[0] = '\0';
  return api::RunCall<Call>(control, status, [&](auto &call) {
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    call.Record(static_cast<const char *>(name));
    call.Print("char-set:", static_cast<const char *>(name));
    RPCControlStruct record;
    if (!call.BuildControl(&record)) return call.result();
    if (name != nullptr) {
      const wire::WireSessionView &view = call.session().wire;
      platform::CharSetName(server ? view.serverCharSet : view.clientCharSet, name,
                            kCharSetNameSize);
    }
    return call.result();
  });
}

}  // namespace

extern "C" {

KQ_API int KQInitialization(KQControlStruct *control, KQStatusList *status) {
  return CreateSession(calls::KQInitialization::kRow, control, nullptr, nullptr, true, status);
}

KQ_API int KQInitializationWithLogs(KQControlStruct *control, const char *commandFile,
                                    const char *resultsFile, KQBoolean recordInitAndTerm,
                                    KQStatusList *status) {
  // Recorded as KQInitialization, as the session's start always is.
  return ReplaceSession(calls::KQInitialization::kRow, control, commandFile, resultsFile,
                        recordInitAndTerm != 0, status);
}

// Termination answers 0 on every way, and records itself only when the
// session records its start and end.
KQ_API int KQTermination(KQControlStruct *control, KQStatusList *status) {
  return TerminateSession(calls::KQTermination::kRow, control, status);
}

// The callbacks leave the caller's status list as it is.
KQ_API int KQSetUserNameSource(KQControlStruct *control, KQUserNameSource source,
                               KQStatusList *status) {
  api::Frame<calls::KQSetUserNameSource> call(control, status);
  if (!call.FindSession()) return call.result();
  call.session().userNameSource = source;
  return 0;
}

KQ_API int KQSetAuthStringSource(KQControlStruct *control, KQAuthStringSource source,
                                 KQStatusList *status) {
  api::Frame<calls::KQSetAuthStringSource> call(control, status);
  if (!call.FindSession()) return call.result();
  call.session().authStringSource = source;
  return 0;
}

KQ_API int KQSetNativeAuthenticationSource(KQControlStruct *control,
                                           KQNativeAuthenticationSource source,
                                           KQStatusList *status) {
  api::Frame<calls::KQSetNativeAuthenticationSource> call(control, status);
  if (!call.FindSession()) return call.result();
  call.session().nativeAuthenticationSource = source;
  return 0;
}

KQ_API int KQSetServerPort(KQControlStruct *control, const char *server, int port, int program,
                           KQStatusList *status) {
  return api::RunCall<calls::KQSetServerPort>(control, status, [&](auto &call) {
    return SetServerPort(call.session(), server, port, program, status);
  });
}

KQ_API int KQCloseNetworkConnections(KQControlStruct *control, KQStatusList *status) {
  return api::RunCall<calls::KQCloseNetworkConnections>(control, status, [&](auto &call) {
    call.Record();
    return CloseNetworkConnections(call.session(), *control, status);
  });
}

KQ_API int KQGetListServer(KQControlStruct *control, KQServerNameList *servers,
                           KQStatusList *status) {
  if (servers != nullptr) *servers = KQServerNameList{};
  return api::RunCall<calls::KQGetListServer>(control, status, [&](auto &call) {
    if (servers == nullptr)
      return KQAddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_MISSING_RESULT_ARGUMENT, nullptr);
    call.Record();
    call.Print("Server List:", servers);
    return ReadServerList(*servers, status);
  });
}

// An application never holds a session's call lock (only the library's own
// calls run under it), so both take it, whatever the byte says.
KQ_API int KQLoadRPCControlStruct1(KQControlStruct *control, int queue, int kind,
                                   RPCControlStruct *out, KQBoolean, KQStatusList *status) {
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  SessionUse use(SessionUse::CallerRecord{control}, status);  // kept for the whole build
  if (use.get() == nullptr) return KQ_MESSAGE_ERROR;
  // Its statuses are cut in the caller's character set, as a call's are.
  const wire::StatusCharSetScope statusCharSet(checks::ClientCharSetOf(*control));
  return LoadRPCControlStruct(*use.get(), control, QueueOfNumber(queue),
                              kind == 2 ? ProgramKind::kSecond : ProgramKind::kMain, out,
                              CallLockState::Take(), status, nullptr);
}

KQ_API int KQLoadRPCControlStruct(KQControlStruct *control, int queue, int kind,
                                  RPCControlStruct *out, KQStatusList *status) {
  return KQLoadRPCControlStruct1(control, queue, kind, out, 1, status);
}

KQ_API int KQGetServerCharSet(KQControlStruct *control, char *name, KQStatusList *status) {
  return ReportCharSet<calls::KQGetServerCharSet>(control, name, status, true);
}

KQ_API int KQGetClientCharSet(KQControlStruct *control, char *name, KQStatusList *status) {
  return ReportCharSet<calls::KQGetClientCharSet>(control, name, status, false);
}

}  // extern "C"
