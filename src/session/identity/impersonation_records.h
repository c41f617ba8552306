// Impersonation records: while a user of the session acts for another user
// on a server, the session keeps one record per server, user and
// impersonation, newest first. Requests to that server for that user carry
// the impersonated user (request property 1) and the session id the server
// gave the impersonated session.
//
// Ownership: the session owns the records; KQSetImpersonatedUser makes, ends
// and frees them, and the session's end frees the rest. A record pointer
// stays valid until it is freed.
//
// Thread rules: the list and the records' members are guarded by the
// session's record-list lock (see server_records.h), never held across a
// call; readers take copies (CurrentImpersonation).
#ifndef KQ_SESSION_IMPERSONATION_RECORDS_H
#define KQ_SESSION_IMPERSONATION_RECORDS_H

#include <cstdint>

#include "kq/session.h"
#include "session/connections/server_records.h"

namespace kq {

struct SessionContext;

inline constexpr std::size_t kImpersonatedUserLength = 254;

struct ImpersonationRecord {
  ImpersonationRecord *next = nullptr;
  char server[kServerNameLength + 1] = {};
  char user[kLoginUserLength + 1] = {};  // who impersonates
  // Whom the calls act for; empty once the impersonation has ended.
  char impersonatedUser[kImpersonatedUserLength + 1] = {};
  // The server's session id of the impersonated session; 0 until a reply
  // brings one.
  uint32_t sessionId = 0;
  // The control record's session id when the impersonation began; 0 matches
  // any.
  uint32_t firstSessionId = 0;
};

// The newest record of the control record's server and user whose first
// session id is 0 or the control record's; null without one or without a
// session.
ImpersonationRecord *FindImpersonationRecord(KQControlStruct *control, KQStatusList *status);
// A new empty record for the control record's server, put first; null when
// memory runs out or without a session.
ImpersonationRecord *NewImpersonationRecord(KQControlStruct *control, KQStatusList *status);
// Unlinks and frees a record of the control record's session.
void FreeImpersonationRecord(KQControlStruct *control, ImpersonationRecord *record);
// Fills a new record of the session under its lock: the control record's
// user impersonates `impersonated` (at most 254 characters kept), no server
// session yet, the control record's session id the first.
void FillImpersonationRecord(SessionContext &session, ImpersonationRecord *record,
                             const KQControlStruct &control, const char *impersonated);
// Frees every record of the session (its end).
void ReleaseImpersonationRecords(SessionContext &session);

// What a request of the control record carries of an impersonation.
struct Impersonation {
  char user[kImpersonatedUserLength + 1];
  uint32_t sessionId;
  uint32_t firstSessionId;
};
// True, with a copy, when an impersonation is under way for the control
// record (a record with an impersonated user).
bool CurrentImpersonation(SessionContext &session, const KQControlStruct &control,
                          Impersonation *out);
// Keeps the control record's session id, just copied from a reply, in the
// record of an impersonation under way (and as its first one when it has
// none yet).
void RecordImpersonatedSessionId(SessionContext &session, const KQControlStruct &control);

}  // namespace kq

#endif
