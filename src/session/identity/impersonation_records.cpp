/*
 * Keeps the session's impersonation records in a singly linked list, newest first, under the
 * session's record-list mutex. NewImpersonationRecord pushes a record at the head with only the
 * server copied, and FillImpersonationRecord then sets its user, impersonated user and first
 * session id. Lookups match server and user by content and accept a record whose first session id
 * is 0 or equals the control record's. An atomic flag set on the first add lets the read paths
 * return without locking in sessions that never impersonate.
 */
#include "session/identity/impersonation_records.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "session/core/record_text.h"
#include "session/core/session_context.h"

namespace kq {

namespace {

// The records are the session's, guarded with its other record lists.
std::mutex &RecordsMutex(SessionContext &session) {
  return session.recordListMutex;
}

// The same bytes in a record's member and the control record's.
template <std::size_t N, std::size_t M>
bool SameName(const char (&kept)[N], const char (&given)[M]) {
  // strnlen bounds each side by its own array size, so arrays of different sizes compare by
  // content up to the terminator, and a full array without one still compares.
  return std::string_view(kept, strnlen(kept, N)) == std::string_view(given, strnlen(given, M));
}

// The caller holds the records mutex. Because new records go first, the first match is the newest.
ImpersonationRecord *FindLocked(SessionContext &session, const KQControlStruct &control) {
  for (ImpersonationRecord *record = session.impersonations; record != nullptr;
       record = record->next)
    if (SameName(record->server, control.server) && SameName(record->user, control.user) &&
        (record->firstSessionId == 0 || record->firstSessionId == control.sessionId))
      return record;
  return nullptr;
}

// Whether an impersonation record was ever added to the session: calls of
// a session that never impersonates take no lock for one.
bool AnyStored(const SessionContext &session) {
  // The acquire load pairs with the release store in NewImpersonationRecord. Freeing records here
  // leaves the flag set, so an emptied list still takes the lock.
  return session.impersonationsStored.load(std::memory_order_acquire);
}

SessionContext *SessionOf(KQControlStruct *control) {
  return GetSessionContext(control, nullptr);
}

}  // namespace

// The pointer is returned after the lock is released and stays valid only until the record is
// freed.
ImpersonationRecord *FindImpersonationRecord(KQControlStruct *control, KQStatusList *) {
  SessionContext *session = SessionOf(control);
  if (session == nullptr || control == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(RecordsMutex(*session));
  return FindLocked(*session, *control);
}

ImpersonationRecord *NewImpersonationRecord(KQControlStruct *control, KQStatusList *) {
  SessionContext *session = SessionOf(control);
  if (session == nullptr || control == nullptr) return nullptr;
  // The record is allocated outside the lock. Members other than the server stay zero from their
  // initialisers until FillImpersonationRecord runs.
  auto *record = new (std::nothrow) ImpersonationRecord;
  if (record == nullptr) return nullptr;
  CopyText(record->server, kServerNameLength, control->server);
  std::lock_guard<std::mutex> hold(RecordsMutex(*session));
  record->next = session->impersonations;
  session->impersonations = record;
  // The flag is set after linking and under the lock, so a reader that sees true and then locks
  // finds the record.
  session->impersonationsStored.store(true, std::memory_order_release);
  return record;
}

void FreeImpersonationRecord(KQControlStruct *control, ImpersonationRecord *record) {
  SessionContext *session = SessionOf(control);
  if (session == nullptr || record == nullptr) return;
  std::lock_guard<std::mutex> hold(RecordsMutex(*session));
  // Walking by pointer-to-link unlinks the head and inner records alike; a record not in this
  // session's list is left alone.
  for (ImpersonationRecord **link = &session->impersonations; *link != nullptr;
       link = &(*link)->next)
    if (*link == record) {
      *link = record->next;
      delete record;
      return;
    }
}

void FillImpersonationRecord(SessionContext &session, ImpersonationRecord *record,
                             const KQControlStruct &control, const char *impersonated) {
  std::lock_guard<std::mutex> hold(RecordsMutex(session));
  CopyText(record->user, kLoginUserLength, control.user);
  CopyText(record->impersonatedUser, kImpersonatedUserLength, impersonated);
  // The id is reset so that a new impersonation does not carry an earlier server session.
  record->sessionId = 0;
  record->firstSessionId = control.sessionId;
}

void ReleaseImpersonationRecords(SessionContext &session) {
  std::lock_guard<std::mutex> hold(RecordsMutex(session));
  while (ImpersonationRecord *record = session.impersonations) {
    session.impersonations = record->next;
    delete record;
  }
}

bool CurrentImpersonation(SessionContext &session, const KQControlStruct &control,
                          Impersonation *out) {
  if (!AnyStored(session)) return false;
  std::lock_guard<std::mutex> hold(RecordsMutex(session));
  const ImpersonationRecord *record = FindLocked(session, control);
  if (record == nullptr || record->impersonatedUser[0] == '\0') return false;
  // Both arrays are kImpersonatedUserLength + 1 bytes, so the whole array is copied, terminator
  // included.
  std::memcpy(out->user, record->impersonatedUser, sizeof out->user);
  out->sessionId = record->sessionId;
  out->firstSessionId = record->firstSessionId;
  return true;
}

void RecordImpersonatedSessionId(SessionContext &session, const KQControlStruct &control) {
  if (!AnyStored(session)) return;
  std::lock_guard<std::mutex> hold(RecordsMutex(session));
  ImpersonationRecord *record = FindLocked(session, control);
  if (record == nullptr || record->impersonatedUser[0] == '\0') return;
  record->sessionId = control.sessionId;
  // A first session id of 0 matched any control record; the first reply's id ties the record to
  // this one.
  if (record->firstSessionId == 0) record->firstSessionId = control.sessionId;
}

}  // namespace kq
