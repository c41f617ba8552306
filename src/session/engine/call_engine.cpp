#include "session/engine/call_engine.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "platform/message_numbers.h"
#include "platform/reply_budget.h"
#include "platform/rpc_runtime.h"
#include "session/connections/client_slot.h"
#include "session/connections/connection_choice.h"
#include "session/connections/host_address.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/engine/api_log.h"
#include "session/engine/call_procedure.h"
#include "session/engine/engine_seams.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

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

// AddStatus cuts the text (at a whole character).
void AddError(KQStatusList *status, int message, const std::string *text = nullptr) {
  AddStatus(status, KQ_MESSAGE_ERROR, message, text != nullptr ? text->c_str() : nullptr);
}

// Why a request was not sent, as the filter that refused it told.
std::string NotEncodedText(xdr::EncodeFault fault) {
  const char *why = "it cannot be encoded";
  switch (fault) {
    case xdr::EncodeFault::kTooDeep:
      why = "it is nested too deeply";
      break;
    case xdr::EncodeFault::kTooLong:
      why = "a text or list in it is longer than its wire form allows";
      break;
    case xdr::EncodeFault::kUnknownKind:
      why = "it holds a value of a kind its wire form cannot carry";
      break;
    case xdr::EncodeFault::kNotConvertible:
      why = "a text in it does not convert to the server's character set";
      break;
    case xdr::EncodeFault::kNoMemory:
    case xdr::EncodeFault::kNone:
      break;
  }
  return std::string("request not sent: ") + why;
}

// The appended text of a call that got no usable reply: what the library
// met itself, else the runtime's error text, which never says "Success".
std::string FailureText(const CallAttemptState &attempt, CLIENT *client, clnt_stat status) {
  switch (attempt.fault) {
    case LocalFault::kReplyNotDecrypted:
      return "reply failed its integrity check";
    case LocalFault::kReplyNotDecoded:
      return "reply does not decode";
    default:
      break;
  }
  if (status == RPC_SUCCESS) return "call ended without a reply";
  return RuntimeText(rpc::CallErrorText(client));
}

// The appended text of a reply that went past its budget.
std::string ReplyTooLargeText(const rpc::ReplyBudget &budget) {
  if (budget.excess() != rpc::ReplyBudget::Excess::kReplyBytes)
    return budget.MemoryExcessText("reply");
  char text[160];
  std::snprintf(text, sizeof text, "reply too large: more than %llu bytes (ReplyLimit)",
                static_cast<unsigned long long>(budget.reply_limit()));
  return text;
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
// a key renewal may replace the text it held; puts the caller's pointer back
// when the call ends.
class PasswordCopy {
 public:
  PasswordCopy(const StubInfo *info, void *request) {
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

// Repeat marks of an attempt: false on the first one.
struct AttemptMarks {
  bool retry = false;      // the engine's own repeat after a failure
  bool rekeyed = false;    // the repeat after a session-key renewal
  bool authRetry = false;  // the repeat after an encryption switch
};

// What an attempt tells the loop of the call.
enum class Outcome { kDone, kFailed, kRepeat };

}  // namespace

// One server call under the session's call lock: its attempts, each from the
// caller's own stub and request, with the state they share. No attempt starts
// from what an earlier one converted: a conversion may rewrite the record it
// converts from (the client string loses its wrapping in place), and a
// second pass over a converted record would rewrite it again.
class EngineCall {
 public:
  EngineCall(const ServerCall &call, SessionContext &session, const ServerInfoView &serverInfo)
      : call_(call),
        session_(session),
        serverInfo_(serverInfo),
        seams_(CurrentEngineSeams()),
        deadline_(rpc::Deadline::After(static_cast<uint32_t>(std::max(call.timeout, 0)))) {}

  bool Run() {
    next_.queue = call_.queue;
    // The call's time-out bounds the whole call: connecting, every attempt
    // and a server that answers slowly.
    rpc::ScopedCallDeadline bounded(deadline_);
    Outcome outcome;
    do {
      const Start start = next_;
      outcome = Attempt(start);
    } while (outcome == Outcome::kRepeat);
    // What the conversion of the request last handed to a stub made (a
    // password part rewritten for an older server among it) goes with the
    // call; a call that succeeded released it with its reply.
    if (outcome == Outcome::kFailed && sent_ != nullptr)
      seams_.releaseArgumentCopies(sentStub_, sent_);
    if (outcome == Outcome::kFailed && steppedDown_ != nullptr) {
      // The versions below the one the server last refused did not help
      // either: the next call negotiates again from the newest.
      SetVersion(*steppedDown_, CallLogin(steppedDownIndex_), kNewestProtocolVersion);
    }
    return outcome == Outcome::kDone;
  }

 private:
  // How an attempt starts: on which queue, and after what.
  struct Start {
    Queue queue = Queue::kAdmin;
    AttemptMarks marks;
  };

  // The login of the call's control record on the connection: fixed by the
  // call, whatever login another thread of the session is setting up or
  // calling under on the same connection meanwhile; or the login the call
  // names.
  LoginRecord *CallLogin(int index) const {
    return call_.login != nullptr ? call_.login : FindLogin(session_, *call_.control, index);
  }

  static void SetVersion(ServerRecord &server, LoginRecord *login, int32_t version) {
    server.mainVersion = version;
    if (login != nullptr) login->mainVersion = version;
  }

  // The next attempt starts from the caller's stub and request on the
  // connection this one used.
  Outcome Repeat(const Start &start, int index, AttemptMarks marks) {
    next_ = start;
    next_.queue = QueueOfConnection(index);
    next_.marks = marks;
    return Outcome::kRepeat;
  }

  // A lower version for the server, tried by the next attempt.
  void StepDown(ServerRecord &server, int index) {
    SetVersion(server, CallLogin(index), server.mainVersion - 1);
    if (steppedDown_ == nullptr) {
      steppedDown_ = &server;
      steppedDownIndex_ = index;
    }
  }

  Outcome Attempt(const Start &start);
  Outcome CreationFailed(const Start &start, ServerRecord &server, int index, uint32_t program);
  // What an attempt that got no reply leaves for the steps that may follow
  // it: how it started, the connection it used, the stub it called and what
  // happened while it ran.
  struct FailedAttempt {
    const Start &start;
    ServerRecord &server;
    int index;
    ClientUse &use;
    CLIENT *client;
    const StubInfo *info;
    const CallAttemptState &state;
  };
  Outcome CallFailed(const FailedAttempt &failed);
  std::optional<Outcome> EndedInAttempt(const FailedAttempt &failed);
  Outcome RenewKey(const FailedAttempt &failed);
  Outcome SwitchEncryption(const FailedAttempt &failed, bool tooWeak);
  Outcome StepDownAfterRefusal(const FailedAttempt &failed, clnt_stat status);
  Outcome RepeatOnce(const FailedAttempt &failed, clnt_stat status);
  bool Finish(const CallContext &context, void *current, void *reply, int32_t version,
              const StubInfo *info);

  const ServerCall &call_;
  SessionContext &session_;
  const ServerInfoView &serverInfo_;
  const EngineSeams &seams_;
  const rpc::Deadline deadline_;
  Start next_;
  // The server whose version a step-down lowered, and its connection.
  ServerRecord *steppedDown_ = nullptr;
  int steppedDownIndex_ = 0;
  // Puts the caller's password back into its request after a renewal.
  std::optional<PasswordCopy> password_;
  // The request the last attempt handed to a stub, and the stub, until a
  // reply released what its conversion made.
  ClientStub sentStub_ = nullptr;
  void *sent_ = nullptr;
};

Outcome EngineCall::Attempt(const Start &start) {
  rpc::MakeRuntimeContextCurrent(session_.runtimeContext);
  ServerRecord *server = GetServerRecord(&session_, call_.control->server);
  if (server == nullptr) {
    AddError(call_.status, KQ_ERROR_OUT_OF_MEMORY);
    return Outcome::kFailed;
  }
  const int index = ChooseConnection(call_.control, session_.fixedProgram, server, start.queue,
                                     call_.kind, nullptr);
  const uint32_t program = ProgramForConnection(session_, *server, index);

  ClientSlot &slot = server->mainClient;
  ClientUse use(slot);
  use.Begin();
  if (use.client() == nullptr) {
    const int32_t port = session_.tcpPort != 0 ? session_.tcpPort : server->port.load();
    const uint32_t version = static_cast<uint32_t>(server->mainVersion);
    CLIENT *created =
        port != 0
            ? ConnectByPort(*server, program, version, static_cast<uint16_t>(port), deadline_)
            : rpc::CreateClient(server->name, program, version, rpc::kCircuitNetType, deadline_);
    if (created == nullptr) return CreationFailed(start, *server, index, program);
    use.Adopt(created);
  }
  CLIENT *client = use.client();
  // Another thread began to end the session meanwhile, after it closed the
  // connections it knew: nothing goes out, on this handle either.
  if (SessionRefusesCalls(session_)) {
    AddError(call_.status, KQ_ERROR_INVALID_SESSION);
    return Outcome::kFailed;
  }

  CallContext context{call_.stub, &session_};
  void *current = call_.request;
  const int32_t version = server->mainVersion;
  context.lastStep = version;
  session_.compatLeftOut[0] = '\0';
  if (version >= kOldestProtocolVersion && version < kNewestProtocolVersion) {
    for (int32_t step = kNewestProtocolVersion - 1; step >= version; --step)
      current = seams_.convertArguments(step, context, current);
    if (context.currentStub == ConversionErrorStub && context.conversionError != 0) {
      AddError(call_.status, context.conversionError);
      return Outcome::kFailed;
    }
  }

  const uint32_t timeout = static_cast<uint32_t>(call_.timeout);
  if (timeout != slot.lastTimeout()) {
    rpc::SetTimeout(client, timeout);
    slot.setLastTimeout(timeout);
  }
  const StubInfo *info = context.currentStub == call_.stub && call_.stubInfo != nullptr
                             ? call_.stubInfo
                             : FindStubInfo(context.currentStub);
  if (info != nullptr && info->timeoutOffset >= 0 && current != nullptr)
    std::memcpy(static_cast<char *>(current) + info->timeoutOffset, &timeout, sizeof timeout);

  CallAttemptState attempt;
  attempt.replyBudget = rpc::ReplyBudget(session_.replyLimit);
  attempt.session = &session_;
  attempt.control = call_.control;
  attempt.server = server;
  attempt.requestSizeLimit = serverInfo_.requestSizeLimit;
  attempt.login = CallLogin(index);
  void *reply;
  {
    ScopedCallAttempt running(attempt);
    sentStub_ = context.currentStub;
    sent_ = current;
    reply = context.currentStub(current, client);
  }
  if (call_.reply != nullptr) *call_.reply = reply;
  if (reply == nullptr) return CallFailed({start, *server, index, use, client, info, attempt});
  return Finish(context, current, reply, version, info) ? Outcome::kDone : Outcome::kFailed;
}

// No handle could be made: a program or version the server does not know
// steps the version down; anything else ends the call.
Outcome EngineCall::CreationFailed(const Start &start, ServerRecord &server, int index,
                                   uint32_t program) {
  const clnt_stat status = rpc::CreationErrorStatus();
  const std::string text = RuntimeText(rpc::CreationErrorText());
  const std::string name = ServerName(*call_.control);
  if (status == RPC_TIMEDOUT) {
    // No answer within the call's time-out: a time-out of the call.
    AddError(call_.status, call_.timeoutMessage, &name);
    return Outcome::kFailed;
  }
  const bool refused = status == RPC_PROGUNAVAIL || status == RPC_PROGVERSMISMATCH ||
                       status == RPC_PROGNOTREGISTERED;
  if (!refused || index == 0) {
    const std::string appended = name + " : " + text;
    AddError(call_.status, KQ_ERROR_CANNOT_CONNECT, &appended);
    return Outcome::kFailed;
  }
  if (server.mainVersion > kOldestProtocolVersion) {
    StepDown(server, index);
    return Repeat(start, index, start.marks);
  }
  if (session_.callerManagedSessionIds) {
    server.mainVersion = kNewestProtocolVersion;
    AddError(
        call_.status,
        status == RPC_PROGVERSMISMATCH ? KQ_ERROR_CALLER_SESSION_VERSION : KQ_ERROR_CANNOT_CONNECT,
        &name);
    return Outcome::kFailed;
  }
  SetVersion(server, CallLogin(index), kNewestProtocolVersion);
  // The program part names the program this call chose for the connection.
  char programPart[24] = "";
  if (program != kAdminProgram) std::snprintf(programPart, sizeof programPart, " (%u)", program);
  const std::string appended = name + programPart + " : " + text;
  AddError(call_.status, KQ_ERROR_CANNOT_CONNECT, &appended);
  return Outcome::kFailed;
}

// The stub gave no reply: a renewal of the session key, a switch of
// encryption, a version step-down or one repeat, or the end of the call.
Outcome EngineCall::CallFailed(const FailedAttempt &failed) {
  if (const std::optional<Outcome> ended = EndedInAttempt(failed)) return *ended;
  const rpc::CallError error = rpc::LastError(failed.client);
  if (failed.state.renewKey || (error.status == RPC_AUTHERROR && error.reason == AUTH_REJECTEDCRED))
    return RenewKey(failed);
  if (error.status == RPC_AUTHERROR &&
      (error.reason == AUTH_BADCRED || error.reason == AUTH_TOOWEAK))
    return SwitchEncryption(failed, error.reason == AUTH_TOOWEAK);
  if (failed.start.marks.retry || error.status == RPC_CANTENCODEARGS) {
    // A request that did not encode would not encode the next time either
    // (a stub that calls the runtime itself meets it here).
    const std::string text = error.status == RPC_CANTENCODEARGS
                                 ? NotEncodedText(xdr::TakeEncodeFault())
                                 : FailureText(failed.state, failed.client, error.status);
    failed.use.Discard();
    AddError(call_.status, KQ_ERROR_RPC_CALL_FAILED, &text);
    return Outcome::kFailed;
  }
  failed.use.Discard();
  if (error.status == RPC_TIMEDOUT) {
    const std::string name = ServerName(*call_.control);
    AddError(call_.status, call_.timeoutMessage, &name);
    return Outcome::kFailed;
  }
  if (error.status == RPC_PROGUNAVAIL || error.status == RPC_PROGVERSMISMATCH)
    return StepDownAfterRefusal(failed, error.status);
  return RepeatOnce(failed, error.status);
}

// What ended the call while the attempt ran, before the server answered: a
// request or reply too large, a clear call refused, a connection closed.
std::optional<Outcome> EngineCall::EndedInAttempt(const FailedAttempt &failed) {
  const CallAttemptState &attempt = failed.state;
  if (attempt.requestTooLarge) {
    AddError(call_.status, KQ_ERROR_REQUEST_SIZE);
    return Outcome::kFailed;
  }
  // What the library could not do itself comes out the same on a repeat:
  // nothing was sent, and nothing is sent again.
  switch (attempt.fault) {
    case LocalFault::kRequestNotEncoded:
      if (attempt.connectionSpent) failed.use.Discard();
      if (attempt.encodeFault == xdr::EncodeFault::kNoMemory) {
        AddError(call_.status, KQ_ERROR_OUT_OF_MEMORY);
      } else {
        const std::string text = NotEncodedText(attempt.encodeFault);
        AddError(call_.status, KQ_ERROR_RPC_CALL_FAILED, &text);
      }
      return Outcome::kFailed;
    case LocalFault::kRequestNotEncrypted:
      AddError(call_.status, attempt.cryptoStatus);
      return Outcome::kFailed;
    case LocalFault::kNoReplyRecord:
      AddError(call_.status, KQ_ERROR_OUT_OF_MEMORY);
      return Outcome::kFailed;
    default:
      break;
  }
  if (attempt.replyBudget.over()) {
    // Asking again would bring the same reply: the call ends here, and the
    // connection, left inside the reply, with it.
    failed.use.Discard();
    const std::string text = ReplyTooLargeText(attempt.replyBudget);
    AddError(call_.status, KQ_ERROR_RPC_CALL_FAILED, &text);
    return Outcome::kFailed;
  }
  if (attempt.clearRefused) {
    const std::string name = ServerName(*call_.control);
    AddError(call_.status, KQ_ERROR_ENCRYPTION_REQUIRED, &name);
    return Outcome::kFailed;
  }
  if (failed.use.Closed()) {
    if (call_.status != nullptr && call_.status->numItems == 0)
      AddError(call_.status, KQ_ERROR_QUERY_TIMEOUT);
    return Outcome::kFailed;
  }
  return std::nullopt;
}

// The server asked for a new session key: it is made once, and the call
// repeated with it.
Outcome EngineCall::RenewKey(const FailedAttempt &failed) {
  const Start &start = failed.start;
  if (start.marks.rekeyed) {
    failed.use.Discard();
    AddError(call_.status, KQ_ERROR_SESSION_KEY_FAILED);
    return Outcome::kFailed;
  }
  failed.use.End();
  // The renewal builds control records of its own, which may replace the
  // text the request's password points at.
  password_.emplace(call_.stubInfo != nullptr ? call_.stubInfo : FindStubInfo(call_.stub),
                    call_.request);
  if (seams_.establishSessionKey(call_.control, CallLogin(failed.index), CallLockHeld(),
                                 call_.status) > KQ_MESSAGE_WARNING)
    return Outcome::kFailed;
  password_->Lend();
  AttemptMarks rekeyed = start.marks;
  rekeyed.rekeyed = true;
  return Repeat(start, failed.index, rekeyed);
}

// The server refused the credentials as too weak (it wants encryption) or
// as bad (it wants none): the login switches once and the call repeats.
Outcome EngineCall::SwitchEncryption(const FailedAttempt &failed, bool tooWeak) {
  if (failed.start.marks.authRetry) {
    failed.use.Discard();
    AddError(call_.status, KQ_ERROR_SESSION_KEY_FAILED);
    return Outcome::kFailed;
  }
  LoginRecord *login = CallLogin(failed.index);
  if (!tooWeak) {
    if (login != nullptr) login->encrypt = 0;
  } else if (!seams_.providerLibraryLoaded()) {
    failed.use.Discard();
    AddError(call_.status, KQ_ERROR_ENCRYPTION_REQUIRED);
    AddError(call_.status, KQ_ERROR_ENCRYPTION_PROVIDER_MISSING);
    return Outcome::kFailed;
  } else if (login != nullptr) {
    login->encrypt = 1;
  }
  failed.use.End();
  AttemptMarks switched = failed.start.marks;
  switched.retry = true;
  switched.authRetry = true;
  return Repeat(failed.start, failed.index, switched);
}

// The server does not know the program or version: the next attempt tries
// the version below, converting the caller's request for it afresh; at the
// oldest version the call ends.
Outcome EngineCall::StepDownAfterRefusal(const FailedAttempt &failed, clnt_stat status) {
  ServerRecord &server = failed.server;
  if (server.mainVersion <= kOldestProtocolVersion) {
    const std::string name = ServerName(*call_.control);
    AddError(call_.status,
             session_.callerManagedSessionIds && status == RPC_PROGVERSMISMATCH
                 ? KQ_ERROR_CALLER_SESSION_VERSION
                 : KQ_ERROR_CANNOT_CONNECT,
             &name);
    SetVersion(server, CallLogin(failed.index), kNewestProtocolVersion);
    return Outcome::kFailed;
  }
  StepDown(server, failed.index);
  if (server.mainVersion == kOldestProtocolVersion && failed.info != nullptr &&
      failed.info->procedure == kSecurityInfoProcedure && failed.info->version == 8) {
    // The server speaks 7, which has no security call: the version is
    // found, and every later call starts from it.
    steppedDown_ = nullptr;
    AddError(call_.status, KQ_ERROR_RPC_CALL_FAILED);
    return Outcome::kFailed;
  }
  AttemptMarks lower = failed.start.marks;
  lower.retry = false;
  return Repeat(failed.start, failed.index, lower);
}

// Any other failure: the call is repeated once on a new connection, unless
// the session's connections were closed meanwhile.
Outcome EngineCall::RepeatOnce(const FailedAttempt &failed, clnt_stat status) {
  if (status == RPC_CANTRECV && failed.index == 1) failed.server.connectionState.store(0);
  if (std::atomic_ref<bool>(session_.connectionsClosed).load()) {
    AddError(call_.status, KQ_ERROR_OUT_OF_MEMORY);
    return Outcome::kFailed;
  }
  AttemptMarks again = failed.start.marks;
  again.retry = true;
  return Repeat(failed.start, failed.index, again);
}

// A reply came: what the caller does not take over is released, server notes
// go to the API log and the reply is converted up to the newest layout.
bool EngineCall::Finish(const CallContext &context, void *current, void *reply, int32_t version,
                        const StubInfo *info) {
  CallContext converting = context;
  converting.lastStep = kNewestProtocolVersion;
  // The server answered a request that lacks some of the caller's names.
  if (session_.compatLeftOut[0] != '\0') {
    AddStatus(call_.status, KQ_MESSAGE_WARNING, KQ_ERROR_NOT_SUPPORTED_BY_SERVER,
              session_.compatLeftOut);
    session_.compatLeftOut[0] = '\0';
  }
  if (version >= 11 && info != nullptr) ReleaseReplyControlTexts(*info, reply);
  seams_.releaseArgumentCopies(context.currentStub, current);
  sent_ = nullptr;
  WriteStatusToApiLog(session_, info != nullptr ? LocateStatusList(*info, reply) : nullptr);
  if (version >= kOldestProtocolVersion && version < kNewestProtocolVersion) {
    for (int32_t step = version + 1; step <= kNewestProtocolVersion; ++step) {
      if (step == 11 && converting.keptLayout != nullptr) continue;
      if (reply == nullptr) break;
      reply = seams_.convertResult(step, converting, reply);
    }
    if (call_.reply != nullptr) *call_.reply = reply;
    if (call_.replyLayout != nullptr) *call_.replyLayout = converting.keptLayout;
    if (reply == nullptr) {
      AddError(call_.status, KQ_ERROR_OUT_OF_MEMORY);
      return false;
    }
  }
  if (converting.currentStub == ConversionErrorStub && converting.conversionError != 0) {
    AddError(call_.status, converting.conversionError);
    return false;
  }
  return true;
}

void CallLockHold::Release() {
  if (lock_ != nullptr) platform::ReleaseLock(lock_);
  lock_ = nullptr;
}

namespace {

// The steps around the engine, with the call lock taken into `hold` or held
// by the caller already (hold null).
bool RunServerCall(const ServerCall &call, CallLockHold *hold, platform::LockRecord **taken) {
  SessionContext *session =
      call.session != nullptr ? call.session : GetSessionContext(call.control, call.status);
  if (session == nullptr) return false;
  const EngineSeams &seams = CurrentEngineSeams();
  ServerInfoView read;
  if (call.serverInfo == nullptr) read = ReadServerInfoView(*session, call.control->server);
  const ServerInfoView &serverInfo = call.serverInfo != nullptr ? *call.serverInfo : read;
  bool attached = false;
  if (call.requestControl != nullptr) {
    if (serverInfo.version7OrLater != 0) {
      if (seams.buildRequestProperties(*session, call.control, call.requestControl, call.status) !=
          0) {
        seams.freeRequestProperties(call.requestControl);
        return false;
      }
      attached = true;
    }
  }
  WriteApiLogLine(*session, "+API call", call.status);
  if (hold != nullptr) {
    hold->Release();
    platform::AcquireLock(&session->callLock);
    *taken = &session->callLock;
  }
  bool done = false;
  // Another thread is ending the session: no further server call starts.
  if (SessionRefusesCalls(*session)) {
    AddError(call.status, KQ_ERROR_INVALID_SESSION);
  } else {
    std::atomic_ref<bool>(session->connectionsClosed).store(false);
    done = EngineCall(call, *session, serverInfo).Run();
  }
  WriteApiLogLine(*session, "-API call", call.status);
  if (attached) seams.freeRequestProperties(call.requestControl);
  return done;
}

}  // namespace

bool CallServer(const ServerCall &call, const CallLockHeld &) {
  return RunServerCall(call, nullptr, nullptr);
}

bool CallServer(const ServerCall &call, CallLockHold &hold) {
  return RunServerCall(call, &hold, &hold.lock_);
}

bool CallServer(const ServerCall &call, CallLockState lock, CallLockHold &hold) {
  return lock.held() ? CallServer(call, lock.proof()) : CallServer(call, hold);
}

}  // namespace kq
