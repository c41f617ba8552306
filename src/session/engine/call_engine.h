// The call engine: takes a request that a call has built to the server and
// back. It chooses the connection and the RPC program, finds or creates the
// client handle, steps the protocol version down while the server refuses
// it, has the request converted for an older server, sets the call's
// time-out, calls the stub, turns every RPC failure into a status, renews
// the session key or switches encryption when the server asks, and repeats a
// failed call once.
//
// The one automatic repeat after a receive error may send a change a second
// time when the server carried it out but its reply was lost: callers of
// procedures that change data cannot tell the two cases apart.
//
// Thread rules: the engine runs under the session's call lock. The lock is
// held from CallServer until the caller has taken the reply (the
// CallLockHold it passes), so a second call of the same stub on the session
// cannot clear or refill the reply record under it.
#ifndef KQ_SESSION_CALL_ENGINE_H
#define KQ_SESSION_CALL_ENGINE_H

#include <cstdint>

#include "kq/session.h"
#include "platform/locks.h"
#include "session/connections/queue.h"
#include "stubs/client_stub.h"

namespace kq {

struct SessionContext;
struct LoginRecord;
struct ServerInfoView;

// Proof that the calling thread holds its session's call lock: only the code
// that holds the lock can make one. Routines that make server calls from
// inside a running call (a key renewal, a first contact under the engine)
// take it instead of taking the lock themselves.
class CallLockHeld {
 public:
  CallLockHeld(const CallLockHeld &) = default;

 private:
  CallLockHeld() = default;
  friend class CallLockHold;
  friend class EngineCall;
};

// How a routine that makes server calls comes by the call lock: it takes it
// itself, or it runs inside a call that holds it already.
class CallLockState {
 public:
  static CallLockState Take() { return CallLockState(); }
  CallLockState(const CallLockHeld &held) : held_(&held) {}
  bool held() const { return held_ != nullptr; }
  // The proof, for a routine that runs inside a call that holds the lock.
  const CallLockHeld &proof() const { return *held_; }

 private:
  CallLockState() = default;
  const CallLockHeld *held_ = nullptr;
};

// One server call.
struct ServerCall {
  KQControlStruct *control = nullptr;
  // The control record's session, when the caller holds it (the calling
  // thread's current one); found from the control record otherwise.
  SessionContext *session = nullptr;
  ClientStub stub = nullptr;           // the stub of the newest version
  const StubInfo *stubInfo = nullptr;  // its table entry, when the caller has it
  int32_t timeout = 0;                 // seconds
  int32_t timeoutMessage = 0;          // 92, 93 or 94: reported on a time-out
  Queue queue = Queue::kAdmin;
  ProgramKind kind = ProgramKind::kMain;
  void *requestControl = nullptr;  // receives the request properties; may be null
  // The login the call goes under: null for the login of the control
  // record's user on the connection (the key exchange names the login it
  // sets up, its control record naming no user of its own).
  LoginRecord *login = nullptr;
  // The call's view of its server's information, when the caller read it
  // (see ServerExchange); read by the engine otherwise.
  const ServerInfoView *serverInfo = nullptr;
  void *request = nullptr;  // the argument record
  void **reply = nullptr;   // receives the reply record (session-owned)
  // Receives the stub whose reply layout the reply stayed in, null when it
  // is the newest (see CallContext); may be null.
  const StubInfo **replyLayout = nullptr;
  KQStatusList *status = nullptr;
};

// Keeps the session's call lock from CallServer until the caller has taken
// the reply's contents; releases it on destruction.
class CallLockHold {
 public:
  CallLockHold() = default;
  ~CallLockHold() { Release(); }
  CallLockHold(const CallLockHold &) = delete;
  CallLockHold &operator=(const CallLockHold &) = delete;
  void Release();
  // Whether the hold has the lock (after a CallServer that reached the lock).
  bool holds() const { return lock_ != nullptr; }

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
bool CallServer(const ServerCall &call, const CallLockHeld &held);
// The one of the two that the lock state asks for.
bool CallServer(const ServerCall &call, CallLockState lock, CallLockHold &hold);

}  // namespace kq

#endif
