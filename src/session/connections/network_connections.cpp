#include "session/connections/network_connections.h"

#include <atomic>
#include <cstdio>

#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

bool ProgramAllowed(int program) {
  return program == 0 || program == static_cast<int>(kAdminProgram) ||
         (program >= kFirstPrivateProgram && program <= kLastPrivateProgram) ||
         (program >= kFirstPrivateProgram2 && program <= kLastPrivateProgram2);
}

// An error whose appended text is the signed number at fault.
void AddNumberStatus(KQStatusList *status, int message, int number) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", number);
  AddStatus(status, KQ_MESSAGE_ERROR, message, text);
}

}  // namespace

void DestroyQueueClient(SessionContext *session, int index) {
  if (session == nullptr || index < 0 || index >= kConnectionCount) return;
  auto *client = static_cast<CLIENT *>(session->spareClient[index]);
  if (client == nullptr) return;
  session->spareClient[index] = nullptr;
  // A server record holding the same handle closes it (and destroys it
  // once no call uses it); otherwise it is destroyed here.
  bool handedOver = false;
  if (index == 1) {
    for (ServerRecord *server = session->servers; server != nullptr; server = server->next) {
      if (server->mainClient.Holds(client)) {
        server->mainClient.Close();
        handedOver = true;
      }
    }
  }
  if (!handedOver) rpc::DestroyClient(client);
}

void CloseQueueClient(KQControlStruct *control, int index) {
  if (control == nullptr) return;
  DestroyQueueClient(GetSessionContext(control, nullptr), index);
}

namespace {

// The exported connection calls take no call lock (they must be able to
// close the handle of a call that is running); the connection lock orders
// them with the builders of other threads. They look records up without
// making one the session's current server, whose version the filters of
// another thread's running call read.
ServerRecord *LookUpUnderConnectionLock(SessionContext *session, const char *server,
                                        KQStatusList *status) {
  ServerRecord *record = GetServerRecord(session, server, false);
  if (record == nullptr) AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  return record;
}

}  // namespace

int SetServerPort(SessionContext &session, const char *server, int port, int program,
                  KQStatusList *status) {
  if (!ProgramAllowed(program)) {
    AddNumberStatus(status, KQ_ERROR_RPC_PROGRAM_NOT_ALLOWED, program);
    return KQ_MESSAGE_ERROR;
  }
  if (port < 0 || port > kHighestPort) {
    AddNumberStatus(status, KQ_ERROR_PORT_OUT_OF_RANGE, port);
    return KQ_MESSAGE_ERROR;
  }
  platform::LockGuard hold(session.connectionLock);
  ServerRecord *record =
      LookUpUnderConnectionLock(&session, server != nullptr ? server : "", status);
  if (record == nullptr) return KQ_MESSAGE_ERROR;
  record->namedByCaller.store(true);
  if (record->port.load() == port && record->fixedProgram.load() == program) return 0;
  if (record->port.load() != port) record->secondClient.Close();
  record->connectionState.store(0);
  record->mainClient.Close();
  record->fixedProgram.store(program);
  record->port.store(port);
  return 0;
}

int CloseNetworkConnections(SessionContext &session, const KQControlStruct &control,
                            KQStatusList *status) {
  platform::LockGuard hold(session.connectionLock);
  ServerRecord *record = LookUpUnderConnectionLock(&session, control.server, status);
  if (record == nullptr) return KQ_MESSAGE_ERROR;
  rpc::MakeRuntimeContextCurrent(session.runtimeContext);
  // A call of another thread may be running: it reads the mark after its
  // handle failed and then gives up instead of reconnecting.
  std::atomic_ref<bool>(session.connectionsClosed).store(true);
  std::atomic_ref<bool>(session.chunkedTransferStopped).store(true);
  record->mainClient.Close();
  record->secondClient.Close();
  return 0;
}

}  // namespace kq
