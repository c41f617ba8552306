#include "session/engine/call_engine.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/rpc_runtime.h"
#include "session/connections/client_slot.h"
#include "session/connections/connection_choice.h"
#include "session/connections/host_address.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/engine/api_log.h"
#include "session/engine/call_procedure.h"
#include "session/engine/engine_seams.h"
#include "session/status/message_numbers.h"

namespace kq {
namespace {

// Appended texts are cut to what a status entry holds.
constexpr std::size_t kAppendedTextLength = 255;
// The procedure of the security-information call, whose version-8 stub is
// never stepped down to version 7.
constexpr uint32_t kSecurityInfoProcedure = 97;

std::string ServerName(const KQControlStruct &control) {
  return std::string(control.server, strnlen(control.server, sizeof control.server));
}

// A runtime error text from its third character (the texts start ": ").
std::string RuntimeText(const std::string &text) {
  return text.size() > 2 ? text.substr(2) : std::string();
}

void AddError(KQStatusList *status, int message, const std::string *text = nullptr) {
  std::string cut;
  if (text != nullptr) cut = text->substr(0, kAppendedTextLength);
  KQAddStatus(status, KQ_MESSAGE_ERROR, message, text != nullptr ? cut.c_str() : nullptr);
}

bool ConnectionsClosed(SessionContext &session) {
  return std::atomic_ref<bool>(session.connectionsClosed).load();
}

LoginRecord *CurrentLogin(SessionContext &session, int index) {
  return index >= 0 && index < kConnectionCount ? session.currentLogin[index] : nullptr;
}

void SetVersion(ServerRecord &server, LoginRecord *login, int32_t version) {
  server.mainVersion = version;
  if (login != nullptr) login->mainVersion = version;
}

// The use of a client handle by one attempt: ended (or discarded) on every
// path out of the attempt.
class ClientUse {
 public:
  explicit ClientUse(ClientSlot &slot) : slot_(slot) {}
  ~ClientUse() { End(); }
  ClientUse(const ClientUse &) = delete;
  ClientUse &operator=(const ClientUse &) = delete;

  void Begin() { client_ = slot_.Begin(); }
  void Adopt(CLIENT *client) {
    slot_.StoreInUse(client);
    client_ = client;
  }
  CLIENT *client() const { return client_; }
  void End() {
    if (client_ != nullptr) slot_.End(client_);
    client_ = nullptr;
  }
  void Discard() {
    if (client_ != nullptr) slot_.Discard(client_);
    client_ = nullptr;
  }
  bool Closed() const { return client_ != nullptr && slot_.WasClosed(client_); }

 private:
  ClientSlot &slot_;
  CLIENT *client_ = nullptr;
};

// Points the password of a request's control record at a private copy while
// a key renewal may replace the text it held.
class PasswordCopy {
 public:
  PasswordCopy(ClientStub stub, void *request) {
    const StubInfo *info = FindStubInfo(stub);
    if (info == nullptr || info->passwordOffset < 0 || request == nullptr) return;
    place_ = reinterpret_cast<char **>(static_cast<char *>(request) + info->passwordOffset);
    if (*place_ != nullptr) copy_ = strdup(*place_);
  }
  ~PasswordCopy() {
    if (place_ != nullptr && lent_) *place_ = held_;
    if (copy_ != nullptr) OPENSSL_cleanse(copy_, std::strlen(copy_));
    std::free(copy_);
  }
  PasswordCopy(const PasswordCopy &) = delete;
  PasswordCopy &operator=(const PasswordCopy &) = delete;
  void Lend() {
    if (place_ == nullptr || copy_ == nullptr) return;
    held_ = *place_;
    *place_ = copy_;
    lent_ = true;
  }

 private:
  char **place_ = nullptr;
  char *copy_ = nullptr;
  char *held_ = nullptr;
  bool lent_ = false;
};

bool ReportCreationFailure(const ServerCall &call, SessionContext &session, ServerRecord &server,
                           int index, uint32_t program, ClientStub stub, void *request,
                           CallAttempt attempt) {
  const clnt_stat status = rpc::CreationErrorStatus();
  const std::string text = RuntimeText(rpc::CreationErrorText());
  const std::string name = ServerName(*call.control);
  LoginRecord *login = CurrentLogin(session, index);
  const bool refused = status == RPC_PROGUNAVAIL || status == RPC_PROGVERSMISMATCH ||
                       status == RPC_PROGNOTREGISTERED;
  if (!refused || index == 0) {
    const std::string appended = name + " : " + text;
    AddError(call.status, KQ_ERROR_CANNOT_CONNECT, &appended);
    return false;
  }
  if (server.mainVersion > kOldestProtocolVersion) {
    SetVersion(server, login, server.mainVersion - 1);
    ServerCall lower = call;
    lower.queue = index;
    if (ExecuteServerCall(lower, stub, request, attempt)) return true;
    SetVersion(server, CurrentLogin(session, index), kNewestProtocolVersion);
    return false;
  }
  if (session.callerManagedSessionIds) {
    server.mainVersion = kNewestProtocolVersion;
    AddError(
        call.status,
        status == RPC_PROGVERSMISMATCH ? KQ_ERROR_CALLER_SESSION_VERSION : KQ_ERROR_CANNOT_CONNECT,
        &name);
    return false;
  }
  SetVersion(server, login, kNewestProtocolVersion);
  // The program part names the program this call chose for the connection.
  char programPart[24] = "";
  if (program != kAdminProgram) std::snprintf(programPart, sizeof programPart, " (%u)", program);
  const std::string appended = name + programPart + " : " + text;
  AddError(call.status, KQ_ERROR_CANNOT_CONNECT, &appended);
  return false;
}

}  // namespace

void CallLockHold::Release() {
  if (lock_ != nullptr) platform::ReleaseLock(lock_);
  lock_ = nullptr;
}

bool ExecuteServerCall(const ServerCall &call, ClientStub stub, void *request,
                       CallAttempt attempt) {
  SessionContext *session = GetSessionContext(call.control, call.status);
  if (session == nullptr) return false;
  session->requestTooLarge = false;
  rpc::MakeRuntimeContextCurrent(session->runtimeContext);

  ServerRecord *server = GetServerRecord(session, call.control->server);
  if (server == nullptr) {
    AddError(call.status, KQ_ERROR_OUT_OF_MEMORY);
    return false;
  }
  const int index =
      ChooseConnection(call.control, session->fixedProgram, server, call.queue, call.kind, nullptr);
  session->currentConnection = index;
  const uint32_t program = ProgramForConnection(*session, *server, index);

  ClientSlot &slot = server->mainClient;
  ClientUse use(slot);
  use.Begin();
  if (use.client() == nullptr) {
    const int32_t port = session->tcpPort != 0 ? session->tcpPort : server->port.load();
    const uint32_t version = static_cast<uint32_t>(server->mainVersion);
    CLIENT *created = port != 0
                          ? ConnectByPort(*server, program, version, static_cast<uint16_t>(port))
                          : rpc::CreateClient(server->name, program, version);
    if (created == nullptr)
      return ReportCreationFailure(call, *session, *server, index, program, stub, request, attempt);
    use.Adopt(created);
  }
  CLIENT *client = use.client();

  const EngineSeams seams = CurrentEngineSeams();
  CallContext context{stub, session};
  void *current = request;
  const int32_t version = server->mainVersion;
  if (version >= kOldestProtocolVersion && version < kNewestProtocolVersion) {
    for (int32_t step = kNewestProtocolVersion - 1; step >= version; --step)
      current = seams.convertArguments(step, context, current);
    if (context.currentStub == ConversionErrorStub && session->conversionError != 0) {
      AddError(call.status, session->conversionError);
      return false;
    }
  }

  const uint32_t timeout = static_cast<uint32_t>(call.timeout);
  if (timeout != slot.lastTimeout()) {
    rpc::SetTimeout(client, timeout);
    slot.setLastTimeout(timeout);
  }
  const StubInfo *info = FindStubInfo(context.currentStub);
  if (info != nullptr && info->timeoutOffset >= 0 && current != nullptr)
    std::memcpy(static_cast<char *>(current) + info->timeoutOffset, &timeout, sizeof timeout);

  void *reply;
  {
    ScopedCallServer target(server);
    reply = context.currentStub(current, client);
  }
  if (call.reply != nullptr) *call.reply = reply;

  if (reply == nullptr) {
    if (session->requestTooLarge) {
      AddError(call.status, KQ_ERROR_REQUEST_SIZE);
      return false;
    }
    if (use.Closed()) {
      if (call.status != nullptr && call.status->numItems == 0)
        AddError(call.status, KQ_ERROR_QUERY_TIMEOUT);
      return false;
    }
    const rpc::CallError error = rpc::LastError(client);
    ServerCall repeat = call;
    repeat.queue = index;

    if (session->renewKey || (error.status == RPC_AUTHERROR && error.reason == AUTH_REJECTEDCRED)) {
      session->renewKey = false;
      if (attempt.rekeyed) {
        use.Discard();
        AddError(call.status, KQ_ERROR_SESSION_KEY_FAILED);
        return false;
      }
      use.End();
      PasswordCopy password(stub, request);
      if (seams.establishSessionKey(call.control, CurrentLogin(*session, index), false,
                                    call.status) > KQ_MESSAGE_WARNING)
        return false;
      password.Lend();
      CallAttempt rekeyed = attempt;
      rekeyed.rekeyed = true;
      return ExecuteServerCall(repeat, stub, request, rekeyed);
    }

    if (error.status == RPC_AUTHERROR &&
        (error.reason == AUTH_BADCRED || error.reason == AUTH_TOOWEAK)) {
      if (attempt.authRetry) {
        use.Discard();
        AddError(call.status, KQ_ERROR_SESSION_KEY_FAILED);
        return false;
      }
      LoginRecord *login = CurrentLogin(*session, index);
      if (error.reason == AUTH_BADCRED) {
        if (login != nullptr) login->encrypt = 0;
      } else if (!seams.providerLibraryLoaded()) {
        use.Discard();
        AddError(call.status, KQ_ERROR_ENCRYPTION_REQUIRED);
        AddError(call.status, KQ_ERROR_ENCRYPTION_PROVIDER_MISSING);
        return false;
      } else if (login != nullptr) {
        login->encrypt = 1;
      }
      use.End();
      CallAttempt switched = attempt;
      switched.retry = true;
      switched.authRetry = true;
      return ExecuteServerCall(repeat, stub, request, switched);
    }

    if (attempt.retry) {
      const std::string text = RuntimeText(rpc::CallErrorText(client));
      use.Discard();
      AddError(call.status, KQ_ERROR_RPC_CALL_FAILED, &text);
      return false;
    }
    use.Discard();
    const std::string name = ServerName(*call.control);
    if (error.status == RPC_TIMEDOUT) {
      AddError(call.status, call.timeoutMessage, &name);
      return false;
    }
    if (error.status == RPC_PROGUNAVAIL || error.status == RPC_PROGVERSMISMATCH) {
      LoginRecord *login = CurrentLogin(*session, index);
      if (server->mainVersion > kOldestProtocolVersion) {
        SetVersion(*server, login, server->mainVersion - 1);
        if (server->mainVersion == kOldestProtocolVersion && info != nullptr &&
            info->procedure == kSecurityInfoProcedure && info->version == 8) {
          AddError(call.status, KQ_ERROR_RPC_CALL_FAILED);
          return false;
        }
        CallAttempt lower = attempt;
        lower.retry = false;
        if (ExecuteServerCall(repeat, context.currentStub, current, lower)) return true;
        SetVersion(*server, CurrentLogin(*session, index), kNewestProtocolVersion);
        return false;
      }
      AddError(call.status,
               session->callerManagedSessionIds && error.status == RPC_PROGVERSMISMATCH
                   ? KQ_ERROR_CALLER_SESSION_VERSION
                   : KQ_ERROR_CANNOT_CONNECT,
               &name);
      SetVersion(*server, login, kNewestProtocolVersion);
      return false;
    }
    if (error.status == RPC_CANTRECV && index == 1) server->connectionState.store(0);
    if (ConnectionsClosed(*session)) {
      AddError(call.status, KQ_ERROR_OUT_OF_MEMORY);
      return false;
    }
    CallAttempt again = attempt;
    again.retry = true;
    return ExecuteServerCall(repeat, stub, request, again);
  }

  if (version >= 11) {
    FreeConvertedArgs(context.currentStub, reply);
    FreeConvertedArgsV12(context.currentStub, reply);
  }
  seams.releaseArgumentCopies(context.currentStub, current);
  WriteStatusToApiLog(call.control, FindStatusList(context.currentStub, reply));
  if (version >= kOldestProtocolVersion && version < kNewestProtocolVersion) {
    for (int32_t step = version + 1; step <= kNewestProtocolVersion; ++step) {
      if (step == 11 && session->skipReplyStep10To11) continue;
      if (reply == nullptr) break;
      reply = seams.convertResult(step, context, reply);
    }
    if (call.reply != nullptr) *call.reply = reply;
    if (reply == nullptr) {
      AddError(call.status, KQ_ERROR_OUT_OF_MEMORY);
      return false;
    }
  }
  if (context.currentStub == ConversionErrorStub && session->conversionError != 0) {
    AddError(call.status, session->conversionError);
    return false;
  }
  return true;
}

namespace {

// CallServer and CallServerUnlocked: the same steps, with the call lock
// taken into `hold` or left as the caller holds it.
bool RunServerCall(const ServerCall &call, CallLockHold *hold, platform::LockRecord **taken) {
  SessionContext *session = GetSessionContext(call.control, call.status);
  if (session == nullptr) return false;
  const EngineSeams seams = CurrentEngineSeams();
  bool attached = false;
  if (call.requestControl != nullptr) {
    const ServerInfoRecord *info = FindServerInfo(session, call.control->server);
    if (info != nullptr && info->version7OrLater != 0) {
      if (seams.buildRequestProperties(call.control, call.requestControl, call.status) != 0) {
        seams.freeRequestProperties(call.requestControl);
        return false;
      }
      attached = true;
    }
  }
  WriteApiLogLine(call.control, "+API call", call.status);
  if (hold != nullptr) {
    hold->Release();
    platform::AcquireLock(&session->callLock);
    *taken = &session->callLock;
  }
  // Termination of another thread may have ended the session while this
  // call waited for its lock.
  if (IsSessionRetired(session)) {
    AddError(call.status, KQ_ERROR_INVALID_SESSION);
    WriteApiLogLine(call.control, "-API call", call.status);
    if (attached) seams.freeRequestProperties(call.requestControl);
    return false;
  }
  std::atomic_ref<bool>(session->connectionsClosed).store(false);
  const bool done = ExecuteServerCall(call, call.stub, call.request, CallAttempt{});
  WriteApiLogLine(call.control, "-API call", call.status);
  if (attached) seams.freeRequestProperties(call.requestControl);
  return done;
}

}  // namespace

bool CallServerUnlocked(const ServerCall &call) {
  return RunServerCall(call, nullptr, nullptr);
}

bool CallServer(const ServerCall &call, CallLockHold &hold) {
  return RunServerCall(call, &hold, &hold.lock_);
}

}  // namespace kq
