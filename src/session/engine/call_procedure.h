// The one RPC call every stub makes: refused when the request is larger
// than the server accepts, sent in the encrypted envelope when the login of
// the connection asks for it, plain otherwise, unless the session requires
// encryption: then only the key exchange travels in the clear.
#ifndef KQ_SESSION_CALL_PROCEDURE_H
#define KQ_SESSION_CALL_PROCEDURE_H

#include <rpc/rpc.h>

#include <cstdint>

#include "kq/session.h"
#include "platform/reply_budget.h"
#include "platform/xdr_runtime.h"
#include "stubs/stub_seams.h"

namespace kq {

struct SessionContext;
struct ServerRecord;
struct ServerInfoRecord;
struct LoginRecord;

// What went wrong on the library's side of an attempt, where the RPC
// runtime has no error to tell (its last error reads success).
enum class LocalFault : uint8_t {
  kNone,
  kRequestNotEncoded,    // nothing sent: the request does not encode
  kRequestNotEncrypted,  // nothing sent: encrypting it failed
  kReplyNotDecrypted,    // the encrypted reply failed its integrity check
  kReplyNotDecoded,      // the encrypted reply decrypted to no record of its kind
  kNoReplyRecord,        // no memory for the stub's reply record
};

// What the call engine's running attempt tells the stubs' RPC call (the
// stubs know only the handle), and what that call reports back.
struct CallAttemptState {
  SessionContext *session = nullptr;
  // The caller's control record of the call being made: what a stub that
  // serves its procedure with another exported call passes on.
  KQControlStruct *control = nullptr;
  ServerRecord *server = nullptr;  // the server called; its version
  int32_t requestSizeLimit = 0;    // of the server; 0: no limit
  LoginRecord *login = nullptr;    // the connection's login, or null
  // Set by CallProcedure when it sent nothing: the request is above the
  // server's limit, or the login must exchange a session key first.
  bool requestTooLarge = false;
  bool renewKey = false;
  // What the reply may bring and take to decode (the session's ReplyLimit);
  // the thread's current budget while the attempt runs, over when the reply
  // was too large.
  rpc::ReplyBudget replyBudget;
  // The session requires encryption and the call would have gone in the
  // clear.
  bool clearRefused = false;
  // What the library itself could not do; why the request did not encode
  // (kRequestNotEncoded), or the encryption library's number
  // (kRequestNotEncrypted).
  LocalFault fault = LocalFault::kNone;
  xdr::EncodeFault encodeFault = xdr::EncodeFault::kNone;
  // The connection can carry no further call: a request that did not encode
  // may have left part of itself on it.
  bool connectionSpent = false;
  int32_t cryptoStatus = 0;
};

// Makes the attempt (and its reply budget) the calling thread's current one
// for the life of the object; restores the previous ones.
class ScopedCallAttempt {
 public:
  explicit ScopedCallAttempt(CallAttemptState &attempt);
  ~ScopedCallAttempt();
  ScopedCallAttempt(const ScopedCallAttempt &) = delete;
  ScopedCallAttempt &operator=(const ScopedCallAttempt &) = delete;

 private:
  CallAttemptState *previous_;
  rpc::ScopedReplyBudget budget_;
};

// The session of the calling thread's current attempt; without one, the
// thread's current session (null when it has none or it ended).
SessionContext *CallingSession();
// The control record of the calling thread's current attempt; null outside
// the call engine.
KQControlStruct *CallingControl();
// Notes what the library could not do in the calling thread's current
// attempt (none: nothing to note).
void NoteAttemptFault(LocalFault fault);

// Calls procedure on the handle with the filters and records, for the
// calling thread's current attempt (without one: plainly, in the thread's
// current session). Returns kCallDone, kCallFailed or kCallRefused. Never
// releases what a failed call left in the result. A request that does not
// encode is refused before anything is sent: a stream that failed half-way
// would have sent the part encoded so far.
int CallProcedure(CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter, void *arguments,
                  xdrproc_t resultFilter, void *result);

}  // namespace kq

#endif
