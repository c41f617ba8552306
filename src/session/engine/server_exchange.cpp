/*
 * Drives one request of a call-table row. The constructor resolves the stub entry and the time-out
 * from the row. BuildControl fills the request's control record through the seam, and Send hands
 * everything to CallServer, which keeps the call lock in hold_. CopyReplyIds, ReplyStatus and
 * MergeStatus then read the reply. Release frees the reply by the layout it ended in and then
 * drops the lock. serverInfo_ is read lazily and shared by BuildControl and Send.
 */
#include "session/engine/server_exchange.h"

#include "platform/xdr_runtime.h"
#include "session/connections/server_records.h"
#include "session/core/session_context.h"
#include "session/engine/engine_seams.h"
#include "session/status/status_list.h"

namespace kq {

ServerExchange::ServerExchange(const CallRow &row, SessionContext &session,
                               KQControlStruct *control, KQStatusList *status, CallLockState lock,
                               const StubInfo *stub)
    : row_(row),
      session_(session),
      control_(control),
      status_(status),
      lock_(lock),
      stub_(stub != nullptr ? stub : FindStubInfo(row.stub)),
      queue_(row.queue),
      controlQueue_(row.controlQueue),
      timeout_(CallTimeoutSeconds(session, row.timeout)) {}

int ServerExchange::BuildControl(RPCControlStruct *requestControl) {
  // The view is read first so the build can reuse it, and the build gets a pointer so it can
  // refresh the view.
  serverInfo();
  return CurrentEngineSeams().buildControl(session_, control_, controlQueue_, ProgramKind::kMain,
                                           requestControl, lock_, status_, &serverInfo_);
}

const ServerInfoView &ServerExchange::serverInfo() {
  if (!serverInfoRead_)
    serverInfo_ = ReadServerInfoView(session_, control_ != nullptr ? control_->server : nullptr);
  serverInfoRead_ = true;
  return serverInfo_;
}

void *ServerExchange::Send(void *request, RPCControlStruct *requestControl) {
  // Releasing first frees the previous reply and the lock before a new call, so a second Send
  // leaks nothing.
  Release();
  ServerCall call;
  call.control = control_;
  call.session = &session_;
  call.stub = row_.stub;
  call.stubInfo = stub_;
  call.timeout = timeout_;
  call.timeoutMessage = row_.timeoutMessage;
  call.queue = queue_;
  call.kind = ProgramKind::kMain;
  // Only rows that send request properties hand over the control record.
  call.requestControl = row_.sendsProperties ? requestControl : nullptr;
  call.login = login_;
  call.serverInfo = &serverInfo();
  call.request = request;
  void *reply = nullptr;
  call.reply = &reply;
  // CallServer sets replyLayout_ when the version steps leave the reply in an older layout.
  call.replyLayout = &replyLayout_;
  call.status = status_;
  // On failure reply_ stays null, so ReplyStatus, CopyReplyIds and Release then do nothing with a
  // reply.
  if (!CallServer(call, lock_, hold_) || reply == nullptr) return nullptr;
  reply_ = reply;
  return reply;
}

void ServerExchange::CopyReplyIds() {
  const StubInfo *layout = ReplyStub();
  // The ids are copied only when the reply's layout, the kept older one if any, starts with a
  // control record.
  if (reply_ == nullptr || layout == nullptr || (layout->shape & kResultHasControl) == 0) return;
  const auto *replyControl = static_cast<const RPCControlStruct *>(reply_);
  control_->sessionId = static_cast<uint32_t>(replyControl->sessionId);
  control_->operationTime = static_cast<uint32_t>(replyControl->operationTime);
}

KQStatusList *ServerExchange::ReplyStatus() const {
  const StubInfo *layout = ReplyStub();
  return layout != nullptr ? ReplyStatusList(*layout, reply_) : nullptr;
}

int ServerExchange::MergeStatus() {
  // The caller's list is both an input and the output, so it is merged in place.
  if (KQStatusList *replyStatus = ReplyStatus()) MergeStatusLists(replyStatus, status_, status_);
  // The session id is kept even when the reply carries no status list.
  if (row_.keepsSessionId) SaveSessionId(session_, control_, row_.sessionIdQueue);
  return FirstStatusType(status_);
}

void ServerExchange::Release() {
  const StubInfo *layout = ReplyStub();
  if (reply_ != nullptr && layout != nullptr) {
    // ReplyStub chooses the filter, so a reply kept in an older layout is freed with that layout's
    // filter.
    xdr::FreeDecoded(layout->resultFilter, reply_);
    // The seam is told after the free, so the steps do not walk the freed record again.
    if (const auto released = CurrentEngineSeams().replyReleased)
      released(session_, reply_, layout->resultSize);
  }
  reply_ = nullptr;
  replyLayout_ = nullptr;
  // The lock is released last, once nothing of the reply remains to read.
  hold_.Release();
}

}  // namespace kq
