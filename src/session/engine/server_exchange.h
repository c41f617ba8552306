// One request of a call of the call table and its reply: the part of the
// call frame that every call reaching a server runs, the exported calls
// (through the frame of src/api) as much as the library's own calls (first
// contact, the end of a session).
//
// The exchange builds the request's control record for the row's queue,
// hands the request with the row's stub, queue, time-out and time-out message
// to CallServer, copies the reply's session id and operation time into the
// caller's control record, merges the server's statuses into the caller's
// list and keeps the session id for the row's queue.
//
// Ownership: the reply is the stub's record in the session. The exchange
// keeps the session's call lock from the call until it ends (or sends
// again), so the caller may read the reply and move members out of it
// (clearing them); when the exchange ends it releases what the caller left.
#ifndef KQ_SESSION_SERVER_EXCHANGE_H
#define KQ_SESSION_SERVER_EXCHANGE_H

#include <cstdint>

#include "kq/session.h"
#include "session/connections/server_records.h"
#include "session/engine/call_engine.h"
#include "session/engine/call_row.h"
#include "stubs/client_stub.h"
#include "wire/wire_records.h"

namespace kq {

struct SessionContext;

class ServerExchange {
 public:
  // `session` is the control record's session, found by the caller. `stub`
  // is the table entry of the row's stub (looked up when null).
  ServerExchange(const CallRow &row, SessionContext &session, KQControlStruct *control,
                 KQStatusList *status, CallLockState lock = CallLockState::Take(),
                 const StubInfo *stub = nullptr);
  ~ServerExchange() { Release(); }
  ServerExchange(const ServerExchange &) = delete;
  ServerExchange &operator=(const ServerExchange &) = delete;

  // Builds the control record that leads the request for the row's control
  // queue (connecting and logging in on the first call). Returns the type
  // of the first status; 2 or more ends the call.
  int BuildControl(RPCControlStruct *requestControl);

  // Sends the request. `requestControl`, the request's control record, also
  // receives the request properties when the row sends them. Returns the
  // reply in the newest layout, or null with the reason in the status list.
  // A second Send releases the first reply.
  void *Send(void *request, RPCControlStruct *requestControl);
  // Copies the reply's session id and operation time into the caller's
  // control record (the first two members of the reply's control record).
  void CopyReplyIds();

  // The server's status list in the reply (the first of two), or null.
  KQStatusList *ReplyStatus() const;
  // Merges the server's statuses into the caller's list and, when the row
  // keeps it, records the reply's session id for the row's queue. Returns
  // the type of the first status of the merged list (0 when it is empty).
  int MergeStatus();

  // Releases what the caller left in the reply, and the call lock.
  void Release();

  // The view of the server's information record the exchange's steps share:
  // read once, on first use, and again by the build of the control record
  // when it was read before the record was loaded.
  const ServerInfoView &serverInfo();

  // For calls whose queue or time-out depends on their arguments.
  void set_queue(Queue queue) { queue_ = controlQueue_ = queue; }
  void set_timeout(int32_t seconds) { timeout_ = seconds; }
  // For the key exchange: the login the requests go under (see ServerCall).
  void set_login(LoginRecord *login) { login_ = login; }
  Queue queue() const { return queue_; }
  void *reply() const { return reply_; }
  // Whether the version steps left the last reply in an older layout, which
  // the call reads as it stands (see CallContext). The exchange then finds
  // the reply's statuses and releases the reply by that layout.
  bool replyInOlderLayout() const { return replyLayout_ != nullptr; }
  const CallRow &row() const { return row_; }

 private:
  const CallRow &row_;
  SessionContext &session_;
  KQControlStruct *control_;
  KQStatusList *status_;
  CallLockState lock_;
  const StubInfo *stub_;
  Queue queue_;
  Queue controlQueue_;
  int32_t timeout_;
  LoginRecord *login_ = nullptr;
  ServerInfoView serverInfo_;
  bool serverInfoRead_ = false;
  CallLockHold hold_;
  // The stub of the reply's layout: its own, or the older one it stayed in.
  const StubInfo *ReplyStub() const { return replyLayout_ != nullptr ? replyLayout_ : stub_; }

  void *reply_ = nullptr;
  const StubInfo *replyLayout_ = nullptr;
};

}  // namespace kq

#endif
