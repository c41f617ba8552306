// The session-key exchange of a login: the server's security information
// (procedure 97), then the start and the finish of the exchange (95, 96),
// all sent in the clear under a temporary login named "x" that every user of
// the session shares. The result is the login's two data keys and exchange
// number, or the login's encryption switched off when the server's policy
// does not call for it.
//
// The exchange does not authenticate the server: the protocol carries no
// certificate, so the client encrypts its secret under whatever public key
// the answering server presents.
//
// Secrets (the 40-byte secret, the random values) live in wiped buffers on
// the stack and never reach a trace or a status text.
#ifndef KQ_SESSION_KEY_EXCHANGE_H
#define KQ_SESSION_KEY_EXCHANGE_H

#include <cstdint>

#include "crypto/crypto_types.h"
#include "kq/codes.h"
#include "kq/session.h"
#include "session/engine/call_engine.h"

namespace kq {

struct LoginRecord;
struct SessionContext;

// Items of the security information, asked in this order.
inline constexpr uint32_t kSecurityPolicyItem =
    KQ_SERVER_INFO_PUBLIC_KEY_ENCRYPTION_SECURITY_POLICY;
inline constexpr uint32_t kPublicKeyItem = KQ_SERVER_INFO_PUBLIC_KEY_ENCRYPTION_KEY;
inline constexpr uint32_t kDataAlgorithmItem = KQ_SERVER_INFO_PUBLIC_KEY_ENCRYPTION_DATA_ALGORITHM;
inline constexpr uint32_t kPublicKeyTypeItem = KQ_SERVER_INFO_PUBLIC_KEY_ENCRYPTION_ALGORITHM;
inline constexpr uint32_t kExchangeRandomBytes = 20;

// What a server says of its security. A reply that lacks an item leaves its
// default: the optional policy and no algorithm, which the provider does not
// support, so such a server is spoken to in the clear unless it requires
// encryption.
struct ServerSecurity {
  int32_t policy = 0;
  crypto::PPKeyRecord publicKey{0, nullptr, 0};  // bytes on the C heap
  uint32_t dataAlgorithm = 0;
};

// Releases the key bytes of a ServerSecurity.
void ReleaseServerSecurity(ServerSecurity &security);

// The call engine's key renewal (its default seam): a new key exchange for
// the login (none: nothing to do) inside the call that holds the call lock,
// its statuses merged into `status`.
int RenewSessionKey(KQControlStruct *control, LoginRecord *login, const CallLockHeld &held,
                    KQStatusList *status);
// Runs the exchange for the login of the session (its encryption flag 0:
// nothing to do), once more when the server refuses the first one (9002,
// 9003). Returns 0, 1 (warnings: the login goes on in the clear), 2 or more
// on failure. The exchange reports into a list of its own, whose statuses
// are merged into `status` (never null): what the caller's list held stays.
int EstablishSessionKey(SessionContext &session, KQControlStruct *control, LoginRecord *login,
                        CallLockState lock, KQStatusList *status);
// One exchange.
int NegotiateSessionKey(SessionContext &session, KQControlStruct *control, LoginRecord *login,
                        CallLockState lock, KQStatusList *status);
// Asks the server of the control record for its security information and
// configures the provider with it. A server that has no security
// information (the call stepped down below its first version, or the
// procedure is unavailable) counts as policy 2. The call goes under the
// login being set up, whose version a step-down lowers. Returns 0 or the
// type of an error.
int GetServerSecurityInfo(SessionContext &session, KQControlStruct *control, LoginRecord *login,
                          ServerSecurity &security, CallLockState lock, KQStatusList *status);

}  // namespace kq

#endif
