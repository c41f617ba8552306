/*
 * Encrypts, sends and decrypts one call's payload. CallEnvelope wraps request bytes that are
 * already encrypted, together with the login's exchange number, into the envelope record, makes
 * the RPC call and passes the decoded reply bytes to the caller. The two ForLogin functions build
 * a ScopedKeyView from the login's client or server key and run the provider's encode or decode
 * through the session's provider context. Data goes from the request encode, through CallEnvelope,
 * to the reply decode.
 */
#include "session/engine/encrypted_envelope.h"

#include "crypto/encrypted_payload.h"
#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/engine/session_key_view.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq {

clnt_stat CallEnvelope(CLIENT *client, uint32_t procedure, const EncryptedBytes &request,
                       int32_t exchangeNumber, EncryptedBytes &reply, timeval timeout) {
  // The envelope points at the caller's request bytes, so they must outlive the call.
  EncryptedCallArgs envelope{};
  envelope.dataLength = request.length;
  envelope.data = request.bytes;
  envelope.exchangeNumber = exchangeNumber;
  // A zeroed result lets the decoder allocate the data itself, and lets FreeDecoded skip members
  // that were never decoded.
  EncryptedCallResult answer{};
  const clnt_stat status =
      rpc::Call(client, procedure, reinterpret_cast<xdrproc_t>(xdr_EncryptedCallArgs), &envelope,
                reinterpret_cast<xdrproc_t>(xdr_EncryptedCallResult), &answer, timeout);
  if (status != RPC_SUCCESS) {
    // On failure, whatever the partial decode allocated is freed and `reply` is left untouched.
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_EncryptedCallResult), &answer);
    return status;
  }
  // The decoded bytes move to the caller.
  reply.bytes = answer.data;
  // `answer` is not freed here, so the caller becomes the owner of its data buffer.
  reply.length = answer.dataLength;
  return status;
}

namespace {

crypto::CryptoContext *ContextOf(SessionContext &session) {
  // The provider context is stored untyped in the session and is cast back for the crypto calls.
  return static_cast<crypto::CryptoContext *>(session.providerContext);
}

}  // namespace

int EncodeEncryptedRequestForLogin(SessionContext &session, LoginRecord &login, xdrproc_t filter,
                                   void *arguments, EncryptedBytes &out) {
  // The view copies the MAC key and wipes that copy when the function returns, after the provider
  // has used it.
  const ScopedKeyView view(login.clientKey);
  std::uint8_t *bytes = nullptr;
  std::uint32_t length = 0;
  const int status = static_cast<int>(crypto::EncodeEncryptedRequest(
      ContextOf(session), &view.record, filter, arguments, &bytes, &length));
  // The values are copied even on failure, so `out` holds whatever the encoder left, which is null
  // and 0 if it set nothing.
  out.bytes = reinterpret_cast<char *>(bytes);
  out.length = length;
  return status;
}

int DecodeEncryptedReplyForLogin(SessionContext &session, LoginRecord &login, xdrproc_t filter,
                                 void *result, EncryptedBytes &reply) {
  const ScopedKeyView view(login.serverKey);
  bool decrypted = false;
  const int status = static_cast<int>(crypto::DecodeEncryptedReply(
      ContextOf(session), &view.record, filter, reinterpret_cast<std::uint8_t *>(reply.bytes),
      reply.length, result, &decrypted));
  // A nonzero status after a successful decryption means the bytes passed the integrity check but
  // did not decode; for example, status 5 with decrypted true becomes kReplyUndecodable. Without
  // decryption, the library's own number is passed through.
  return status != 0 && decrypted ? kReplyUndecodable : status;
}

}  // namespace kq
