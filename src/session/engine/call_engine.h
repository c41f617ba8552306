// The call engine: takes a request that an exported call has built to the
// server and back. It chooses the connection and the RPC program, finds or
// creates the client handle, steps the protocol version down while the
// server refuses it, has the request converted for an older server, sets the
// call's time-out, calls the stub, turns every RPC failure into a status,
// renews the session key or switches encryption when the server asks, and
// repeats a failed call once.
//
// The one automatic repeat after a receive error may send a change a second
// time when the server carried it out but its reply was lost: callers of
// procedures that change data cannot tell the two cases apart.
//
// Thread rules: the engine runs under the session's call lock. The lock is
// held from CallServer until the exported call has taken the reply (the
// CallLockHold it passes), so a second call of the same stub on the session
// cannot clear or refill the reply record under it.
#ifndef KQ_SESSION_CALL_ENGINE_H
#define KQ_SESSION_CALL_ENGINE_H

#include <cstdint>

#include "kq/session.h"
#include "platform/locks.h"
#include "stubs/client_stub.h"

namespace kq {

// One server call of an exported function.
struct ServerCall {
  KQControlStruct *control = nullptr;
  ClientStub stub = nullptr;       // the stub of the newest version
  int32_t timeout = 0;             // seconds
  int timeoutMessage = 0;          // 92, 93 or 94: reported on a time-out
  int queue = 0;                   // 0 administration, 1 fast, 2 list
  int kind = 1;                    // the server's main program
  void *requestControl = nullptr;  // receives the request properties; may be null
  void *request = nullptr;         // the argument record
  void **reply = nullptr;          // receives the reply record (session-owned)
  KQStatusList *status = nullptr;
};

// Keeps the session's call lock from CallServer until the exported call has
// taken the reply's contents; releases it on destruction.
class CallLockHold {
 public:
  CallLockHold() = default;
  ~CallLockHold() { Release(); }
  CallLockHold(const CallLockHold &) = delete;
  CallLockHold &operator=(const CallLockHold &) = delete;
  void Release();

 private:
  friend bool CallServer(const ServerCall &call, CallLockHold &hold);
  platform::LockRecord *lock_ = nullptr;
};

// Runs the call under the session's call lock, between the API log lines
// "+API call" and "-API call". True when a reply was received and converted
// to the newest layout (in *call.reply); false with the reason in the status
// list. The lock stays with `hold` after the call.
bool CallServer(const ServerCall &call, CallLockHold &hold);
// The same for a caller that holds the call lock already.
bool CallServerUnlocked(const ServerCall &call);

// Repeat flags of the engine: false on the first attempt.
struct CallAttempt {
  bool retry = false;      // the engine's own repeat after a failure
  bool rekeyed = false;    // the repeat after a session-key renewal
  bool authRetry = false;  // the repeat after an encryption switch
};

// The engine itself (under the call lock). `stub` and `request` are the
// ones this attempt starts from.
bool ExecuteServerCall(const ServerCall &call, ClientStub stub, void *request, CallAttempt attempt);

}  // namespace kq

#endif
