#include "session/lifecycle/session_lifecycle.h"

#include <sys/time.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/locks.h"
#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/size_settings.h"
#include "session/connections/server_records.h"
#include "session/connections/server_version_view.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/core/session_settings.h"
#include "session/engine/result_slots.h"
#include "session/identity/impersonation_records.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

// What creation has made so far, so a failure undoes exactly that.
struct CreationProgress {
  bool locks = false;
  bool providerContext = false;
};

void WipeControl(KQControlStruct &control) {
  explicit_bzero(&control, sizeof control);
}

// The last step of a session's end: what the context still owns, and the
// context itself. No call is inside the session any more.
void FreeContext(SessionEnd &end) {
  SessionContext *session = end.get();
  platform::DeleteLock(&session->callLock);
  platform::DeleteLock(&session->connectionLock);
  std::free(session->clientString);
  std::free(session->sourceIdentifier);
  ReleaseImpersonationRecords(*session);
  end.Finish();
}

int FailCreation(SessionContext *session, const CreationProgress &progress,
                 KQControlStruct *control, int result) {
  const SessionSeams &seams = CurrentSessionSeams();
  SessionEnd end(control);
  if (session->recordingOn) seams.closeRecording(*session);
  if (session->runtimeContext != nullptr) {
    rpc::DestroyRuntimeContext(session->runtimeContext);
    rpc::MakeRuntimeContextCurrent(nullptr);
  }
  if (progress.providerContext) seams.releaseProviderContext(*session);
  if (end.get() != nullptr) {
    end.WaitForOtherCalls();
    FreeContext(end);
  }
  control->session = nullptr;
  SetCurrentSession(nullptr);
  return result;
}

// Ends the calls other threads are making in the session: their connections
// are shut down (a call waiting for a reply wakes with an error and does not
// connect again) and chunked transfers stop. Calls that start later are
// refused (SessionRefusesCalls), so the wait for them is short.
void InterruptCalls(SessionContext &session) {
  platform::LockGuard hold(session.connectionLock);
  std::atomic_ref<bool>(session.connectionsClosed).store(true);
  std::atomic_ref<bool>(session.chunkedTransferStopped).store(true);
  CloseServerConnections(session);
}

}  // namespace

void *RpcAllocate(uint32_t size) {
  return size == 0 ? nullptr : std::malloc(size);
}
void RpcFree(void *pointer) {
  std::free(pointer);
}

int CreateSession(const CallRow &call, KQControlStruct *control, const char *commandFile,
                  const char *resultsFile, bool recordInitAndTerm, KQStatusList *status) {
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  EmptyStatusList(status);
  if (control == nullptr)
    return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_INVALID_SESSION, nullptr);

  SessionContext *session = NewSessionContext();
  if (session == nullptr)
    return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  InitSessionWireView(session);
  control->session = session;
  CreationProgress progress;

  ReadApiTimeouts(*session);
  ReadOverlayGroups(*session);
  session->replyLimit = platform::ReadSizeSetting(platform::kReplyLimitSetting);
  session->serverInfoRetry = true;
  session->exportSwitch = true;
  session->recordInitAndTerm = recordInitAndTerm;
  session->serverTextCharSetOverride = -1;
  if (!platform::InitializeLock(&session->callLock) ||
      !platform::InitializeLock(&session->connectionLock)) {
    platform::DeleteLock(&session->callLock);
    return FailCreation(session, progress, control,
                        AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr));
  }
  progress.locks = true;

  const SessionSeams &seams = CurrentSessionSeams();
  if (int failure = seams.bindEncryptionProvider())
    return FailCreation(session, progress, control,
                        AddStatus(status, KQ_MESSAGE_ERROR, failure, nullptr));
  if (int failure = seams.initProviderContext(*session))
    return FailCreation(session, progress, control,
                        AddStatus(status, KQ_MESSAGE_ERROR, failure, nullptr));
  progress.providerContext = true;

  GetSessionContext(control, nullptr);

  rpc::MakeRuntimeContextCurrent(nullptr);
  session->runtimeContext =
      rpc::CreateRuntimeContext(rpc::CurrentRuntimeContext(), RpcAllocate, RpcFree);
  if (session->runtimeContext == nullptr)
    return FailCreation(session, progress, control,
                        AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NO_RPC_CONTEXT, nullptr));
  rpc::MakeRuntimeContextCurrent(session->runtimeContext);

  int result = ReadSessionSettings(control, commandFile, resultsFile, status);
  if (result >= KQ_MESSAGE_ERROR) return FailCreation(session, progress, control, result);

  if (session->recordingOn) {
    session->recordedControl = control;
    gettimeofday(&session->previousCallEnd, nullptr);
    if (session->recordInitAndTerm) {
      seams.recordCall(*session, call, nullptr, 0);
      seams.writeCallResults(*session, call, result, status, nullptr, 0);
    }
  }
  return result;
}

}  // namespace kq

namespace kq {

int ReplaceSession(const CallRow &call, KQControlStruct *control, const char *commandFile,
                   const char *resultsFile, bool recordInitAndTerm, KQStatusList *status) {
  // A session still attached keeps running; only its client address is
  // carried over into the new one.
  char oldClientAddress[kClientAddressSize];
  bool hadSession = false;
  if (control != nullptr && control->session != nullptr) {
    // Held while it is read: another thread may end that session meanwhile.
    SessionUse old(control, nullptr);
    if (old.get() != nullptr) {
      std::memcpy(oldClientAddress, old.get()->clientAddress, sizeof oldClientAddress);
      hadSession = true;
    }
  }
  if (control != nullptr) control->session = nullptr;
  int result = CreateSession(call, control, commandFile, resultsFile, recordInitAndTerm, status);
  if (result < KQ_MESSAGE_ERROR && hadSession)
    std::memcpy(static_cast<SessionContext *>(control->session)->clientAddress, oldClientAddress,
                sizeof oldClientAddress);
  return result;
}

int TerminateSession(const CallRow &call, KQControlStruct *control, KQStatusList *status) {
  if (status == nullptr) return 0;
  EmptyStatusList(status);
  // Without a control record there is no record to detach (and none to end
  // the server sessions through): nothing is ended, as for an invalid session.
  if (control == nullptr) return 0;
  SessionEnd end(control);
  SessionContext *session = end.get();
  if (session == nullptr) return 0;
  const SessionSeams &seams = CurrentSessionSeams();
  bool recordThis = session->recordingOn && session->recordInitAndTerm;
  if (recordThis) {
    session->recordedControl = control;
    seams.recordCall(*session, call, nullptr, 0);
  }

  // No record a call may read goes while the call runs: the calls of other
  // threads are ended and waited for first. No call enters the session once
  // its end has begun, so when none of another thread is inside now, none
  // comes, and the connections stay for the end-session calls.
  if (SessionCallsInProgress(*session) > 1) {
    InterruptCalls(*session);
    end.WaitForOtherCalls();
    std::atomic_ref<bool>(session->connectionsClosed).store(false);
    std::atomic_ref<bool>(session->chunkedTransferStopped).store(false);
  }

  platform::AcquireLock(&session->callLock);
  platform::AcquireLock(&session->connectionLock);
  // The server sessions are ended under other logins' identities; they are
  // put into a private record, never into the caller's.
  rpc::MakeRuntimeContextCurrent(session->runtimeContext);
  KQControlStruct privateControl = *control;
  seams.endServerSessions(*session, &privateControl);
  WipeControl(privateControl);
  const int result = 0;

  if (recordThis) seams.writeCallResults(*session, call, result, status, nullptr, 0);

  if (session->callerManagedSessionIds) {
    platform::ReleaseLock(&session->connectionLock);
    platform::ReleaseLock(&session->callLock);
    end.Reopen();
    return result;
  }

  seams.closeRecording(*session);
  session->userNameSource = nullptr;
  session->authStringSource = nullptr;
  session->nativeAuthenticationSource = nullptr;
  ReleaseResultSlots(*session);
  seams.releaseProviderContext(*session);
  seams.releaseXmlParserHandle(*session);
  seams.releaseCompatScratch(*session);
  seams.releaseBulkQueue(*session);
  rpc::DestroyRuntimeContext(session->runtimeContext);
  rpc::MakeRuntimeContextCurrent(nullptr);
  platform::ReleaseLock(&session->connectionLock);
  platform::ReleaseLock(&session->callLock);
  FreeContext(end);

  control->session = nullptr;
  SetCurrentSession(nullptr);
  return result;
}

}  // namespace kq
