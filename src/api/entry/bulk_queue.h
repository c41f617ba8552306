// The session's bulk entry transaction: while it is open, the entry changes
// of the session (create, set, delete, merge and the three XML changes) are
// not sent but queued here, each as the complete request its call filled
// (a deep copy, control record included); KQEndBulkEntryTransaction sends
// them in one request, in the order of the calls.
//
// A queued request is kept whole: a merge keeps its qualifier and its
// multiple-match option, an XML change its document as it would have
// travelled (encrypted). Nothing of a queued change reaches the server on
// its own.
//
// Ownership: the session owns the queue (session.bulkQueue, null while no
// transaction is open); its records own their memory on the C heap.
//
// Thread rules: like the rest of a session's bulk transaction, the queue
// belongs to the thread that uses it; no lock is taken.
#ifndef KQ_API_ENTRY_BULK_QUEUE_H
#define KQ_API_ENTRY_BULK_QUEUE_H

#include <vector>

#include "kq/session.h"
#include "wire/wire_records.h"

namespace kq {

struct SessionContext;
struct CallRow;

struct BulkEntryQueue {
  std::vector<BulkEntryAction> actions;
};

}  // namespace kq

namespace kq::entry {

bool BulkTransactionOpen(const SessionContext &session);

// Opens the session's transaction with an empty queue. Returns 0; 2 with
// 9710 when one is open already, with 154 when memory runs out.
int OpenBulkTransaction(SessionContext &session, KQStatusList *status);

// Queues the request of a call whose row has a bulk record type (the
// frame's step 9). Returns kNotQueued when no transaction is open; else 0
// once the change is queued, or 2 with the copy's error (154 for memory).
int QueueBulkEntry(SessionContext &session, const CallRow &call, const void *request,
                   KQStatusList *status);

// The queued requests as the end's action list; they stay the queue's.
KQBulkEntryActionList QueuedActions(BulkEntryQueue &queue);

// Releases every queued record and closes the transaction.
void CloseBulkTransaction(SessionContext &session);

// Holds the session's open transaction aside for its own lifetime, so that
// the calls made meanwhile go to the server (a change and a read made as
// two calls for an old server, which the caller made as one that is never
// queued).
class BulkTransactionPause {
 public:
  explicit BulkTransactionPause(SessionContext &session);
  ~BulkTransactionPause();
  BulkTransactionPause(const BulkTransactionPause &) = delete;
  BulkTransactionPause &operator=(const BulkTransactionPause &) = delete;

 private:
  SessionContext &session_;
  BulkEntryQueue *held_;
};

}  // namespace kq::entry

#endif
