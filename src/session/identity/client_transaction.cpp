/*
 * Keeps one client-managed transaction handle per server in that server's record. The store and
 * clear functions take the server from the control record, while ClientManagedTransactionOf copies
 * the handle out for a named server. Each access to a handle holds the session's record-list
 * mutex, and a session-wide flag lets readers skip the lookup until a handle has first been
 * stored.
 */
#include "session/identity/client_transaction.h"

#include <cstring>
#include <mutex>

#include "kq/identity.h"
#include "platform/message_numbers.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/status/status_list.h"

namespace kq {

namespace {

// The handles live in the session's server records, guarded with the
// record lists.
std::mutex &HandlesMutex(SessionContext &session) {
  return session.recordListMutex;
}

// The server's record, made when the session has none yet (without making
// it the current one).
ServerRecord *RecordOf(SessionContext &session, const KQControlStruct &control) {
  // The control record's server name, cut to kServerNameLength characters, names the record.
  char server[kServerNameLength + 1];
  CopyText(server, kServerNameLength, control.server);
  return GetServerRecord(&session, server, false);
}

}  // namespace

int StoreClientManagedTransactionId(const char *handle, KQControlStruct *control,
                                    KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;
  if (handle == nullptr)
    return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NULL_ARGUMENT, nullptr);
  // strnlen reads at most 129 characters, so a longer handle shows as 129 and is refused rather
  // than cut.
  if (strnlen(handle, kTransactionHandleLength + 1) > kTransactionHandleLength)
    return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_NAME_TOO_LONG, "Transaction");
  ServerRecord *record = RecordOf(*session, *control);
  if (record == nullptr)
    return AddStatus(status, KQ_MESSAGE_ERROR, KQ_ERROR_OUT_OF_MEMORY, nullptr);
  std::lock_guard<std::mutex> hold(HandlesMutex(*session));
  CopyText(record->clientManagedTransaction, kTransactionHandleLength, handle);
  // Release pairs with the acquire in ClientManagedTransactionOf; nothing here resets the flag, so
  // clearing a handle leaves readers going to the record.
  session->clientTransactionStored.store(true, std::memory_order_release);
  return 0;
}

int ClearClientManagedTransactionId(KQControlStruct *control, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;
  ServerRecord *record = RecordOf(*session, *control);
  // Without a record there is nothing to clear, so this still reports success.
  if (record == nullptr) return 0;
  std::lock_guard<std::mutex> hold(HandlesMutex(*session));
  record->clientManagedTransaction[0] = '\0';
  return 0;
}

bool ClientManagedTransactionOf(SessionContext &session, const char *server, char *out) {
  out[0] = '\0';
  if (!session.clientTransactionStored.load(std::memory_order_acquire)) return false;
  ServerRecord *record = GetServerRecord(&session, server, false);
  if (record == nullptr) return false;
  std::lock_guard<std::mutex> hold(HandlesMutex(session));
  // All 129 bytes are copied, terminator included, while the lock keeps a store from changing the
  // handle mid-copy.
  std::memcpy(out, record->clientManagedTransaction, kTransactionHandleLength + 1);
  return out[0] != '\0';
}

}  // namespace kq
