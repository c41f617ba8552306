#include "session/engine/encrypted_envelope.h"

#include "platform/rpc_runtime.h"
#include "platform/xdr_runtime.h"
#include "wire/wire_filters.h"
#include "wire/wire_records.h"

namespace kq {

clnt_stat CallEnvelope(CLIENT *client, uint32_t procedure, const EncryptedBytes &request,
                       int32_t exchangeNumber, EncryptedBytes &reply, timeval timeout) {
  EncryptedCallArgs envelope{};
  envelope.dataLength = request.length;
  envelope.data = request.bytes;
  envelope.exchangeNumber = exchangeNumber;
  EncryptedCallResult answer{};
  const clnt_stat status =
      rpc::Call(client, procedure, reinterpret_cast<xdrproc_t>(xdr_EncryptedCallArgs), &envelope,
                reinterpret_cast<xdrproc_t>(xdr_EncryptedCallResult), &answer, timeout);
  if (status != RPC_SUCCESS) {
    xdr::FreeDecoded(reinterpret_cast<xdrproc_t>(xdr_EncryptedCallResult), &answer);
    return status;
  }
  // The decoded bytes move to the caller.
  reply.bytes = answer.data;
  reply.length = answer.dataLength;
  return status;
}

}  // namespace kq
