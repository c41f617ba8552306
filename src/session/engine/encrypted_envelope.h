// The envelope of an encrypted call: the encrypted request bytes with the
// login's exchange number out, the encrypted reply bytes back.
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

}  // namespace kq

#endif
