// The encrypted path of the call engine: the payloads under a login's keys
// and the session's provider context, and the envelope of an encrypted call
// (the encrypted request bytes with the login's exchange number out, the
// encrypted reply bytes back). These are the engine's default seams.
#ifndef KQ_SESSION_ENCRYPTED_ENVELOPE_H
#define KQ_SESSION_ENCRYPTED_ENVELOPE_H

#include <rpc/rpc.h>

#include <cstdint>

#include "session/engine/engine_seams.h"

namespace kq {

// Calls procedure (bit 15 set by the caller) with the envelope records. On
// success `reply` holds the reply's bytes (C heap, the caller releases
// them); the reply's trailing number is not read. Returns the RPC status.
clnt_stat CallEnvelope(CLIENT *client, uint32_t procedure, const EncryptedBytes &request,
                       int32_t exchangeNumber, EncryptedBytes &reply, timeval timeout);

// The arguments coded with their filter and encrypted under the login's
// client key into `out` (C heap, the caller releases it). Returns 0 or a
// message number.
int EncodeEncryptedRequestForLogin(SessionContext &session, LoginRecord &login, xdrproc_t filter,
                                   void *arguments, EncryptedBytes &out);
// The reply bytes decrypted under the login's server key and decoded into
// the result with its filter; the built-in cipher deciphers them in place
// and wipes them. Returns 0 or a message number.
int DecodeEncryptedReplyForLogin(SessionContext &session, LoginRecord &login, xdrproc_t filter,
                                 void *result, EncryptedBytes &reply);

}  // namespace kq

#endif
