/*
 * Keeps a session's open bulk transaction as a vector of deep-copied entry actions.
 * OpenBulkTransaction creates the queue, and QueueBulkEntry turns each call's request into an
 * action of its row's record type and appends a copy. QueuedActions exposes the actions in call
 * order, and CloseBulkTransaction releases them and clears the session's pointer.
 * BulkTransactionPause nulls that pointer for its lifetime, so QueueBulkEntry returns kNotQueued
 * meanwhile.
 */
#include "api/entry/bulk_queue.h"

#include <new>

#include "memory/structure_memory.h"
#include "platform/message_numbers.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/engine/call_row.h"
#include "session/status/status_list.h"

namespace kq::entry {

namespace {

int Fail(KQStatusList *status, int number) {
  return KQAddStatus(status, KQ_MESSAGE_ERROR, number, nullptr);
}

// The call's request as the arm of an action of its record type (the
// action shares the request's memory); false for a type no action has.
bool ActionOf(uint32_t type, const void *request, BulkEntryAction &action) {
  // A record type outside the seven cases makes the caller add KQ_ERROR_BAD_TYPE.
  action.actionType = type;
  switch (type) {
    case KQ_BULK_ENTRY_CREATE:
      action.u.createEntry = *static_cast<const CreateEntryArgs *>(request);
      return true;
    case KQ_BULK_ENTRY_SET:
      action.u.setEntry = *static_cast<const SetEntryArgs *>(request);
      return true;
    case KQ_BULK_ENTRY_DELETE:
      action.u.deleteEntry = *static_cast<const DeleteEntryArgs *>(request);
      return true;
    case KQ_BULK_ENTRY_MERGE:
      action.u.mergeEntry = *static_cast<const MergeEntryArgs *>(request);
      return true;
    case KQ_BULK_ENTRY_XML_CREATE:
      action.u.xmlCreateEntry = *static_cast<const XMLEntryArgs *>(request);
      return true;
    case KQ_BULK_ENTRY_XML_SET:
      action.u.xmlSetEntry = *static_cast<const XMLSetEntryArgs *>(request);
      return true;
    case KQ_BULK_ENTRY_XML_DELETE:
      action.u.xmlDeleteEntry = *static_cast<const XMLDeleteEntryArgs *>(request);
      return true;
    default:
      return false;
  }
}

void ReleaseActions(BulkEntryQueue &queue) {
  // Each action's own memory is released before the vector drops its records.
  for (BulkEntryAction &action : queue.actions) memory::Release(&action, false);
  queue.actions.clear();
}

}  // namespace

bool BulkTransactionOpen(const SessionContext &session) {
  return session.bulkQueue != nullptr;
}

int OpenBulkTransaction(SessionContext &session, KQStatusList *status) {
  if (session.bulkQueue != nullptr) return Fail(status, KQ_ERROR_BULK_TRANSACTION_OPEN);
  session.bulkQueue = new (std::nothrow) BulkEntryQueue;
  if (session.bulkQueue == nullptr) return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  return 0;
}

int QueueBulkEntry(SessionContext &session, const CallRow &call, const void *request,
                   KQStatusList *status) {
  BulkEntryQueue *queue = session.bulkQueue;
  if (queue == nullptr) return kNotQueued;
  // shared aliases the caller's request, so it is never released here; only copy owns memory.
  BulkEntryAction shared{};
  if (!ActionOf(call.bulkRecordType, request, shared)) return Fail(status, KQ_ERROR_BAD_TYPE);
  // Room first, so that a copy made is never lost to a failed append.
  try {
    queue->actions.reserve(queue->actions.size() + 1);
  } catch (const std::bad_alloc &) {
    return Fail(status, KQ_ERROR_OUT_OF_MEMORY);
  }
  BulkEntryAction copy{};
  const int copied = memory::Copy(&copy, &shared, memory::kExactCopy);
  // A failed copy leaves the queue unchanged; its no-memory code is reported as the out-of-memory
  // number.
  if (copied != 0)
    return Fail(status, copied == KQ_ERROR_NO_MEMORY ? KQ_ERROR_OUT_OF_MEMORY : copied);
  queue->actions.push_back(copy);
  return 0;
}

KQBulkEntryActionList QueuedActions(BulkEntryQueue &queue) {
  // The list points into the vector, so queuing another action may move it.
  return KQBulkEntryActionList{static_cast<uint32_t>(queue.actions.size()), queue.actions.data()};
}

void CloseBulkTransaction(SessionContext &session) {
  BulkEntryQueue *queue = session.bulkQueue;
  if (queue == nullptr) return;
  ReleaseActions(*queue);
  // Afterwards BulkTransactionOpen is false and a new transaction may be opened.
  delete queue;
  session.bulkQueue = nullptr;
}

BulkTransactionPause::BulkTransactionPause(SessionContext &session)
    : session_(session), held_(session.bulkQueue) {
  // The held queue keeps its actions untouched, and the destructor restores the same pointer.
  session.bulkQueue = nullptr;
}

BulkTransactionPause::~BulkTransactionPause() {
  session_.bulkQueue = held_;
}

}  // namespace kq::entry
