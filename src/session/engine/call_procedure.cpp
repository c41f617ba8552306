#include "session/engine/call_procedure.h"

#include <cstdlib>

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/core/session_wire_view.h"
#include "session/engine/engine_seams.h"
#include "stubs/client_stub.h"

namespace kq {
namespace {

thread_local ServerRecord *callServer = nullptr;

// The first protocol version that encrypts without the external provider,
// and the first that can encrypt with it.
constexpr int32_t kEncryptedVersion = 10;
constexpr int32_t kEncryptedVersionWithProvider = 8;

int CallEncrypted(SessionContext &session, LoginRecord &login, const EngineSeams &seams,
                  CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter, void *arguments,
                  xdrproc_t resultFilter, void *result) {
  if (login.serverKey.keyMaterial == nullptr) {
    // The key exchange has to run (again) before this login can call.
    session.renewKey = true;
    return kCallRefused;
  }
  EncryptedBytes request{};
  if (seams.encodeEncryptedRequest(session, login, argumentFilter, arguments, request) != 0) {
    std::free(request.bytes);
    return kCallRefused;
  }
  EncryptedBytes reply{};
  clnt_stat status;
  {
    // The envelope's bytes are ciphertext.
    SuspendByteConversion suspended(session.wire);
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
  return decoded == 0 ? kCallDone : kCallFailed;
}

}  // namespace

ScopedCallServer::ScopedCallServer(ServerRecord *server) : previous_(callServer) {
  callServer = server;
}
ScopedCallServer::~ScopedCallServer() {
  callServer = previous_;
}
ServerRecord *CurrentCallServer() {
  return callServer;
}

int CallProcedure(CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter, void *arguments,
                  xdrproc_t resultFilter, void *result) {
  SessionContext *session = CurrentSession();
  if (session == nullptr) return kCallRefused;
  ServerRecord *server = callServer;

  if (server != nullptr) {
    const ServerInfoRecord *info = FindServerInfo(session, server->name);
    if (info != nullptr && info->requestSizeLimit > 0 &&
        xdr::EncodedSize(argumentFilter, arguments) >
            static_cast<uint32_t>(info->requestSizeLimit)) {
      session->requestTooLarge = true;
      return kCallRefused;
    }
  }

  const EngineSeams seams = CurrentEngineSeams();
  const int32_t version = server != nullptr ? server->mainVersion : kNewestProtocolVersion;
  const int index = session->currentConnection;
  LoginRecord *login =
      index >= 0 && index < kConnectionCount ? session->currentLogin[index] : nullptr;
  const bool versionEncrypts =
      version >= kEncryptedVersion ||
      (version >= kEncryptedVersionWithProvider && seams.providerLibraryLoaded());
  if (versionEncrypts && login != nullptr && login->encrypt == 1)
    return CallEncrypted(*session, *login, seams, client, procedure, argumentFilter, arguments,
                         resultFilter, result);

  return rpc::Call(client, procedure, argumentFilter, arguments, resultFilter, result,
                   RPC_CALL_TIMEOUT) == RPC_SUCCESS
             ? kCallDone
             : kCallFailed;
}

}  // namespace kq
