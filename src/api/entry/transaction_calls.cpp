// Transactions: a bulk entry transaction kept on the client (its entry
// changes queued in the session and sent in one request at its end), and a
// client-managed transaction kept by the server (its handle kept for the
// server and carried by every request to it until the transaction ends).
#include <cstdlib>
#include <cstring>

#include "api/call_frame.h"
#include "api/entry/bulk_queue.h"
#include "api/version_gate.h"
#include "checks/control_checks.h"
#include "kq/entries.h"
#include "platform/message_numbers.h"
#include "session/connections/server_records.h"
#include "session/core/record_text.h"
#include "session/identity/client_transaction.h"
#include "session/status/status_list.h"

using namespace kq;

namespace {

enum BulkEndAction : unsigned int { kSendQueue = 1, kDiscardQueue = 2 };

// Servers keep client-managed transactions from this protocol version on.
constexpr int32_t kFirstTransactionVersion = 18;

int Fail(KQStatusList *status, int number) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, nullptr);
}

// Moves the statuses of one result out of the reply.
KQStatusList Take(KQStatusList &status) {
  const KQStatusList taken = status;
  status = KQStatusList{};
  return taken;
}

// The caller's result of one queued change, taken out of the server's: the
// id a create or merge made, the document an XML create or set returned
// (converted for the client as it was decoded), the statuses of every one.
void TakeResult(BulkEntryReturn &sent, KQBulkEntryReturn &result) {
  result.entryCallType = sent.actionType;
  switch (sent.actionType) {
    case KQ_BULK_ENTRY_CREATE:
    case KQ_BULK_ENTRY_MERGE:
      CopyText(result.entryId, sizeof result.entryId - 1, sent.u.entryId.entryId);
      result.status = Take(sent.u.entryId.status);
      break;
    case KQ_BULK_ENTRY_SET:
    case KQ_BULK_ENTRY_DELETE:
    case KQ_BULK_ENTRY_XML_DELETE:
      result.status = Take(sent.u.status.status);
      break;
    case KQ_BULK_ENTRY_XML_CREATE:
    case KQ_BULK_ENTRY_XML_SET:
      result.document = sent.u.xml.output;
      sent.u.xml.output = nullptr;
      sent.u.xml.outputLength = 0;
      result.status = Take(sent.u.xml.status);
      break;
    default:
      break;
  }
}

// The server's results to the caller's list, one per queued change in
// order. 0, or 2 with 154 when memory runs out.
int HandOverResults(BulkEntryReturnList &sent, KQBulkEntryReturnList *results,
                    KQStatusList *status) {
  if (sent.numItems == 0) return 0;
  auto *items =
      static_cast<KQBulkEntryReturn *>(std::calloc(sent.numItems, sizeof(KQBulkEntryReturn)));
  if (items == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  for (uint32_t i = 0; i < sent.numItems; ++i) TakeResult(sent.items[i], items[i]);
  *results = KQBulkEntryReturnList{sent.numItems, items};
  return 0;
}

// The server name of a control record as the session's records keep it.
struct ServerName {
  char text[kServerNameLength + 1];
  explicit ServerName(const KQControlStruct &control) {
    CopyText(text, kServerNameLength, control.server);
  }
};

// Keeps the handle a begin reply carried for the control record's server,
// and gives the caller a copy. A handle the server did not send, or one the
// requests could not carry whole (longer than 128 characters, or holding a
// NUL before its end; one counted terminating NUL is allowed), cannot be
// kept: 9905.
int KeepHandle(const XMLEntryResult &reply, KQControlStruct *control, char **handle,
               KQStatusList *status) {
  const std::size_t length = reply.output != nullptr ? std::strlen(reply.output) : 0;
  const bool whole = length == reply.outputLength || length + 1 == reply.outputLength;
  if (length == 0 || !whole || length > kTransactionHandleLength)
    return Fail(status, KQ_ERROR_TRANSACTION_HANDLE_NOT_KEPT);
  char *copy = nullptr;
  if (handle != nullptr) {
    copy = static_cast<char *>(std::malloc(length + 1));
    if (copy == nullptr) return Fail(status, KQ_ERROR_TRANSACTION_HANDLE_NOT_KEPT);
    std::memcpy(copy, reply.output, length + 1);
  }
  if (StoreClientManagedTransactionId(reply.output, control, status) >= KQ_MESSAGE_ERROR) {
    std::free(copy);
    return Fail(status, KQ_ERROR_TRANSACTION_HANDLE_NOT_KEPT);
  }
  if (handle != nullptr) *handle = copy;
  return 0;
}

}  // namespace

extern "C" {

KQ_API int KQBeginBulkEntryTransaction(KQControlStruct *control, KQStatusList *status) {
  return api::RunCall<calls::KQBeginBulkEntryTransaction>(control, status, [&](auto &call) {
    call.Record();
    return entry::OpenBulkTransaction(call.session(), status);
  });
}

KQ_API int KQEndBulkEntryTransaction(KQControlStruct *control, unsigned int action,
                                     KQBulkEntryReturnList *results, KQStatusList *status) {
  if (results != nullptr) *results = KQBulkEntryReturnList{};
  return api::RunCall<calls::KQEndBulkEntryTransaction>(control, status, [&](auto &call) {
    // A faulty control record leaves the transaction open with its queue.
    if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); }))
      return call.result();
    call.Record(action);
    call.Print("", static_cast<const KQBulkEntryReturnList *>(results));
    SessionContext &session = call.session();
    if (!entry::BulkTransactionOpen(session)) return Fail(status, KQ_ERROR_NO_BULK_TRANSACTION);
    BulkEntryQueue &queue = *session.bulkQueue;
    if (action == kDiscardQueue || queue.actions.empty()) {
      entry::CloseBulkTransaction(session);
      return FirstStatusType(status);
    }
    if (action != kSendQueue) return Fail(status, KQ_ERROR_BAD_BULK_ACTION);
    EndBulkEntryTransactionArgs *request = call.BuildRequest();
    if (request == nullptr) return call.result();
    request->actions = entry::QueuedActions(queue);
    EndBulkEntryTransactionResult *reply = call.Send();
    // Once sent the transaction is over, whatever came back.
    entry::CloseBulkTransaction(session);
    if (reply == nullptr) return call.result();
    if (results != nullptr && HandOverResults(reply->results, results, status) != 0)
      return int{KQ_MESSAGE_ERROR};
    return call.MergeStatus();
  });
}

KQ_API int KQBeginClientManagedTransaction(KQControlStruct *control, char **handle,
                                           KQStatusList *status) {
  if (handle != nullptr) *handle = nullptr;
  // The caller's status list is not emptied first: the call adds to it.
  return api::RunCallKeepingStatus<calls::KQBeginClientManagedTransaction>(
      control, status, [&](auto &call) {
        api::VersionGate gate(control, kFirstTransactionVersion, nullptr);
        SessionContext &session = call.session();
        if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                        [&] { return gate.BeforeChecks(status); },
                        [&] {
                          char kept[kTransactionHandleLength + 1];
                          return ClientManagedTransactionOf(session, ServerName(*control).text,
                                                            kept)
                                     ? Fail(status, KQ_ERROR_TRANSACTION_ALREADY_OPEN)
                                     : 0;
                        }))
          return call.result();
        call.Record();
        if (call.BuildRequest() == nullptr) return call.result();
        if (call.Stops(gate.AfterConnect(session, status))) return call.result();
        XMLEntryResult *reply = call.Send();
        if (reply == nullptr) return call.result();
        const int result = call.MergeStatus();
        // A server that refused the transaction sends no handle to keep.
        if (result >= KQ_MESSAGE_ERROR && reply->outputLength == 0) return result;
        if (KeepHandle(*reply, control, handle, status) != 0) return int{KQ_MESSAGE_ERROR};
        return FirstStatusType(status);
      });
}

KQ_API int KQEndClientManagedTransaction(KQControlStruct *control, unsigned int action,
                                         KQStatusList *status) {
  // The caller's status list is not emptied first: the call adds to it.
  return api::RunCallKeepingStatus<calls::KQEndClientManagedTransaction>(
      control, status, [&](auto &call) {
        api::VersionGate gate(control, kFirstTransactionVersion, nullptr);
        if (call.Checks([&] { return checks::CheckControlStruct(call.texts(), status); },
                        [&] { return gate.BeforeChecks(status); }))
          return call.result();
        call.Record();
        FlagArgs *request = call.BuildRequest();
        if (request == nullptr) return call.result();
        if (call.Stops(gate.AfterConnect(call.session(), status))) return call.result();
        request->flag = action;
        if (call.Send() == nullptr) return call.result();
        const int result = call.MergeStatus();
        ClearClientManagedTransactionId(control, status);
        return result;
      });
}

}  // extern "C"
