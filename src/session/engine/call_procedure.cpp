/*
 * Routes every stub's RPC call by the calling thread's current attempt. CallProcedure first checks
 * the request's encoded size against the server's limit, then sends it in the encrypted envelope
 * (CallEncrypted) when the server's version can encrypt and the login asks for it. Otherwise it
 * refuses a clear call in a session that requires encryption, except for the key exchange, or
 * sends it plainly (CallPlain). Outcomes go back to the engine through flags and faults written
 * into the attempt, alongside the returned kCallDone, kCallFailed or kCallRefused.
 */
#include "session/engine/call_procedure.h"

#include <cstdlib>

#include "platform/message_numbers.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/core/session_wire_view.h"
#include "session/engine/engine_seams.h"
#include "stubs/client_stub.h"

namespace kq {
namespace {

// The innermost attempt of this thread, null outside the engine; ScopedCallAttempt sets and
// restores it, so attempts stack and their scopes must nest.
thread_local CallAttemptState *currentAttempt = nullptr;

// The first protocol version that encrypts without the external provider,
// and the first that can encrypt with it.
constexpr int32_t kEncryptedVersion = 10;
// For example, version 9 encrypts only when the provider library is loaded, 10 or above always
// does, and 7 never does.
constexpr int32_t kEncryptedVersionWithProvider = 8;

// The procedures of the key exchange, which always travel in the clear and
// carry neither the caller's login nor call data.
constexpr uint32_t kStartKeyExchangeProcedure = 95;
constexpr uint32_t kFinishKeyExchangeProcedure = 96;
constexpr uint32_t kSecurityInfoProcedure = 97;

// These three pass the requireEncryption check in CallProcedure even though they go in the clear.
bool IsKeyExchange(uint32_t procedure) {
  return procedure == kStartKeyExchangeProcedure || procedure == kFinishKeyExchangeProcedure ||
         procedure == kSecurityInfoProcedure;
}

int CallEncrypted(CallAttemptState &attempt, LoginRecord &login, const EngineSeams &seams,
                  CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter, void *arguments,
                  xdrproc_t resultFilter, void *result) {
  SessionContext &session = *attempt.session;
  // Nothing is sent; the engine reads renewKey and runs the key exchange before repeating the
  // call.
  if (login.serverKey.keyMaterial == nullptr) {
    // The key exchange has to run (again) before this login can call.
    attempt.renewKey = true;
    return kCallRefused;
  }
  EncryptedBytes request{};
  // Discards any earlier encode fault, so that the one taken after a failure belongs to this
  // request.
  xdr::TakeEncodeFault();
  if (const int status =
          seams.encodeEncryptedRequest(session, login, argumentFilter, arguments, request);
      status != 0) {
    std::free(request.bytes);
    // An encoding failure keeps the XDR reason, while any other nonzero status is kept as the
    // encryption library's number.
    if (status == KQ_ERROR_ENCRYPTED_REQUEST_NOT_ENCODED) {
      attempt.fault = LocalFault::kRequestNotEncoded;
      attempt.encodeFault = xdr::TakeEncodeFault();
    } else {
      attempt.fault = LocalFault::kRequestNotEncrypted;
      attempt.cryptoStatus = status;
    }
    return kCallRefused;
  }
  EncryptedBytes reply{};
  clnt_stat status;
  {
    // The envelope's bytes are ciphertext.
    SuspendByteConversion suspended;
    // The added bit marks the procedure as enveloped, and the exchange number names the key the
    // server should decrypt with.
    status =
        seams.callEnvelope(client, procedure | kEncryptedProcedureBit, request,
                           static_cast<int32_t>(login.exchangeNumber), reply, RPC_CALL_TIMEOUT);
  }
  std::free(request.bytes);
  if (status != RPC_SUCCESS) {
    std::free(reply.bytes);
    return kCallFailed;
  }
  const int decoded = seams.decodeEncryptedReply(session, login, resultFilter, result, reply);
  std::free(reply.bytes);
  if (decoded == 0) return kCallDone;
  // The request reached the server, so a reply that fails to decrypt or decode counts as failed
  // rather than refused.
  attempt.fault =
      decoded == kReplyUndecodable ? LocalFault::kReplyNotDecoded : LocalFault::kReplyNotDecrypted;
  return kCallFailed;
}

int CallPlain(CallAttemptState *attempt, CLIENT *client, uint32_t procedure,
              xdrproc_t argumentFilter, void *arguments, xdrproc_t resultFilter, void *result) {
  xdr::TakeEncodeFault();
  const clnt_stat status = rpc::Call(client, procedure, argumentFilter, arguments, resultFilter,
                                     result, RPC_CALL_TIMEOUT);
  if (status == RPC_SUCCESS) return kCallDone;
  // Only an encode failure inside an attempt is refused; every other RPC error, and any failure
  // outside the engine, is kCallFailed.
  if (status != RPC_CANTENCODEARGS || attempt == nullptr) return kCallFailed;
  // The runtime sends no request that does not encode; but one whose
  // encoding failed after it was sized may have left fragments behind.
  attempt->fault = LocalFault::kRequestNotEncoded;
  // A nonzero error number means part of the request may already be on the connection, so it
  // cannot carry another call.
  attempt->connectionSpent = rpc::LastError(client).errorNumber != 0;
  attempt->encodeFault = xdr::TakeEncodeFault();
  return kCallRefused;
}

}  // namespace

ScopedCallAttempt::ScopedCallAttempt(CallAttemptState &attempt)
    : previous_(currentAttempt), budget_(attempt.replyBudget) {
  currentAttempt = &attempt;
}
ScopedCallAttempt::~ScopedCallAttempt() {
  currentAttempt = previous_;
}

SessionContext *CallingSession() {
  return currentAttempt != nullptr ? currentAttempt->session : CurrentSession();
}

KQControlStruct *CallingControl() {
  return currentAttempt != nullptr ? currentAttempt->control : nullptr;
}

void NoteAttemptFault(LocalFault fault) {
  // Keeps the first fault noted; later ones do not overwrite it.
  if (currentAttempt != nullptr && currentAttempt->fault == LocalFault::kNone)
    currentAttempt->fault = fault;
}

int CallProcedure(CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter, void *arguments,
                  xdrproc_t resultFilter, void *result) {
  CallAttemptState *attempt = currentAttempt;
  if (attempt == nullptr) {
    // A stub called outside the engine: plainly, in the thread's session.
    if (CurrentSession() == nullptr) return kCallRefused;
    return CallPlain(nullptr, client, procedure, argumentFilter, arguments, resultFilter, result);
  }
  if (attempt->requestSizeLimit > 0) {
    // A size of 0 means the request does not encode, so it is refused with the reason before
    // anything is sent.
    const uint32_t size = xdr::EncodedSize(argumentFilter, arguments, &attempt->encodeFault);
    if (size == 0) {
      attempt->fault = LocalFault::kRequestNotEncoded;
      return kCallRefused;
    }
    if (size > static_cast<uint32_t>(attempt->requestSizeLimit)) {
      attempt->requestTooLarge = true;
      return kCallRefused;
    }
  }

  const EngineSeams &seams = CurrentEngineSeams();
  // Without a server record the newest version is assumed, which always allows encryption.
  const int32_t version =
      attempt->server != nullptr ? attempt->server->mainVersion : kNewestProtocolVersion;
  LoginRecord *login = attempt->login;
  const bool versionEncrypts =
      version >= kEncryptedVersion ||
      (version >= kEncryptedVersionWithProvider && seams.providerLibraryLoaded());
  // Only an encrypt value of exactly 1 selects the envelope.
  if (versionEncrypts && login != nullptr && login->encrypt == 1)
    return CallEncrypted(*attempt, *login, seams, client, procedure, argumentFilter, arguments,
                         resultFilter, result);
  if (attempt->session->requireEncryption && !IsKeyExchange(procedure)) {
    attempt->clearRefused = true;
    return kCallRefused;
  }
  return CallPlain(attempt, client, procedure, argumentFilter, arguments, resultFilter, result);
}

}  // namespace kq
