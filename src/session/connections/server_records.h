// The session's records of the servers it talks to: where and how to
// connect (ServerRecord), what each server reported about itself
// (ServerInfoRecord) and, per connection index, the logins (LoginRecord:
// server session id, encryption state, session keys).
//
// Ownership: the session owns every record; ReleaseConnectionRecords frees
// them (with their handles and keys) at termination. Lookups return
// pointers into the session that stay valid until then.
//
// Thread rules: the lists are changed by the control-record builder under
// the connection lock and by the call engine under the call lock; the
// exported connection calls take neither, so list walks and insertions are
// serialised by a lock of the session's own (never held across a call), and
// the members those calls change (port, fixed program, connection state) are
// atomic.
#ifndef KQ_SESSION_SERVER_RECORDS_H
#define KQ_SESSION_SERVER_RECORDS_H

#include <atomic>
#include <cstdint>
#include <thread>

#include "crypto/crypto_types.h"
#include "kq/session.h"
#include "session/connections/client_slot.h"
#include "session/connections/queue.h"

namespace kq {

struct SessionContext;

inline constexpr int32_t kNewestProtocolVersion = 20;
inline constexpr int32_t kOldestProtocolVersion = 7;
inline constexpr int32_t kDefaultSecondProgramVersion = 5;

inline constexpr uint32_t kAdminProgram = 390600;
inline constexpr uint32_t kFastProgram = 390620;
inline constexpr uint32_t kListProgram = 390635;
inline constexpr uint32_t kSecondProgram = 390696;

inline constexpr std::size_t kServerNameLength = 64;
inline constexpr std::size_t kLoginUserLength = 254;
inline constexpr std::size_t kLoginPasswordLength = 30;
inline constexpr std::size_t kLoginAuthenticationLength = 2047;
inline constexpr std::size_t kServerLanguageLength = 32;
inline constexpr std::size_t kAlertSchemaLength = 254;
inline constexpr std::size_t kTransactionHandleLength = 128;
// Private list programs 390635 + k (k = 0..34) and program 390600.
inline constexpr int kListProgramSessionIds = 36;
// Room of a protected password: the 120-character encrypted form or the
// 30-character scrambled form, terminated.
inline constexpr std::size_t kProtectedPasswordSize = 121;

struct ServerRecord {
  ServerRecord *next = nullptr;
  char name[kServerNameLength + 1] = {};
  std::atomic<int32_t> port{0};
  int32_t mainVersion = kNewestProtocolVersion;
  int32_t secondVersion = kDefaultSecondProgramVersion;
  ClientSlot mainClient;
  ClientSlot secondClient;
  std::atomic<int32_t> fixedProgram{0};
  int32_t secondProgram = 0;  // 0 means kSecondProgram
  std::atomic<int32_t> connectionState{0};
  // Set once the caller has named the server to KQSetServerPort: a server
  // the caller chose, which the library may reach on its own initiative.
  std::atomic<bool> namedByCaller{false};
  // The handle of the client-managed transaction under way with the server,
  // empty when none (see client_transaction.h, whose lock guards it).
  char clientManagedTransaction[kTransactionHandleLength + 1] = {};
};

struct ServerInfoRecord {
  ServerInfoRecord *next = nullptr;
  char name[kServerNameLength + 1] = {};
  char language[kServerLanguageLength + 1] = "en_US.ascii";
  char alertEventsSchema[kAlertSchemaLength + 1] = {};
  uint8_t localizedServer = 0;
  int32_t twoDigitYearCutoff = -1;
  int32_t serverVersion[4] = {};
  int32_t requestSizeLimit = 0;  // 0: no limit
  int32_t maxAttachmentSize = 0;
  uint8_t version7OrLater = 0;
  // Set once the server's report is stored (StoreServerInfo): from then on
  // the record no longer changes.
  bool loaded = false;
  // The character-set code of `language`, worked out once it is loaded.
  int loadedCharSet = 0;
};

// What a call reads of its server's information record: one copy, made
// under the list lock, handed to each step of the call that needs it (the
// checks' measure, the control record, the request properties, the request
// size limit) in place of a read of the whole record by each.
struct ServerInfoView {
  bool found = false;   // the session holds an information record
  bool loaded = false;  // and it holds the server's report (it no longer changes)
  int charSet = 0;      // ServerCharSetCode of the record (of none when not found)
  uint8_t version7OrLater = 0;
  int32_t requestSizeLimit = 0;  // 0: no limit
};

// A session key: key material on the C heap (owned by the login record) and
// what the encryption library keeps beside it, with the cipher state the
// built-in provider prepared for it (owned likewise, freed with the key).
struct SessionKey {
  uint8_t *keyMaterial = nullptr;
  uint32_t keyLength = 0;
  uint8_t macKey[8] = {};
  uint32_t algorithm = 0;
  crypto::PreparedDataKey *prepared = nullptr;
};

struct LoginRecord {
  LoginRecord *next = nullptr;
  char user[kLoginUserLength + 1] = {};
  char password[kLoginPasswordLength + 1] = {};
  char authentication[kLoginAuthenticationLength + 1] = {};
  char server[kServerNameLength + 1] = {};
  int32_t mainVersion = kNewestProtocolVersion;
  int32_t secondVersion = kDefaultSecondProgramVersion;
  uint32_t sessionId = 0;
  uint8_t encrypt = 1;
  SessionKey serverKey;
  SessionKey clientKey;
  uint32_t exchangeNumber = 0;
  int32_t listSessionIds[kListProgramSessionIds];  // index 2 only; -1: none
  // The thread running the login's first contact (key exchange, server
  // information), under the connection lock; none once it ended.
  std::thread::id setUpBy;
  // The password in the encrypted form of a protocol version above 11, made
  // once for the version and the two character sets it was made for (empty
  // while none is kept); under the connection lock.
  char protectedPassword[kProtectedPasswordSize] = {};
  int32_t protectedVersion = 0;
  int protectedClientSet = -1;
  int protectedServerSet = -1;
  LoginRecord() {
    for (int32_t &id : listSessionIds) id = -1;
  }
  // Wipes the caller's password (and its protected form) the record kept, so
  // they do not stay in freed memory.
  ~LoginRecord();
  LoginRecord(const LoginRecord &) = delete;
  LoginRecord &operator=(const LoginRecord &) = delete;
};

// The record of a server name (at most 64 characters are kept), created
// when missing with version 20; it becomes the session's current server
// record, whose version the wire filters code for. Null only when memory
// runs out or no name.
ServerRecord *GetServerRecord(SessionContext *session, const char *server, bool makeCurrent = true);
// The information record of a server name, or null. Its members are read
// and written through ReadServerInfo and StoreServerInfo: the first load of
// a server's information runs while the record is already in place, without
// the session's locks, beside calls of other threads that read it.
ServerInfoRecord *FindServerInfo(SessionContext *session, const char *server);
// A copy of the information record of a server name into `copy` (its list
// link cleared); false, with `copy` as a new record, when there is none.
bool ReadServerInfo(SessionContext *session, const char *server, ServerInfoRecord *copy);
// The view of the information record of a server name.
ServerInfoView ReadServerInfoView(SessionContext &session, const char *server);
// The character-set code of a server's language text: a Japanese server
// names SJIS in it, a Unicode server UTF-8; otherwise the text is taken as a
// set name. No record, or a text that names no known set, gives the code of
// the empty name.
int ServerCharSetCode(const ServerInfoRecord *info);
// Puts what a server reported (every member of `loaded` but the name and
// the link) into its information record.
void StoreServerInfo(SessionContext &session, ServerInfoRecord *record,
                     const ServerInfoRecord &loaded);
// Adds an information record (the control-record builder fills it); null
// when memory runs out.
ServerInfoRecord *AddServerInfo(SessionContext *session, const char *server);
// Unlinks and frees an information record of the session's list (a first
// load that failed); a record not in the list is left alone.
void RemoveServerInfo(SessionContext *session, ServerInfoRecord *info);
// The login of the connection index whose user, password, server name and
// authentication string equal the control record's (exact bytes), or null,
// also without a valid session.
LoginRecord *FindLoginRecord(KQControlStruct *control, int index, KQStatusList *status);
// The same in a session already found.
LoginRecord *FindLogin(SessionContext &session, const KQControlStruct &control, int index);
// Adds a login record for the control record on the connection index;
// null when memory runs out or the index is out of range.
LoginRecord *AddLoginRecord(SessionContext *session, const KQControlStruct &control, int index);
// Unlinks and frees a login record (a first contact that failed).
void RemoveLoginRecord(SessionContext *session, int index, LoginRecord *login);

// True when the caller has named the server (at most 64 characters are
// compared, ignoring case, as host names are) to KQSetServerPort, or the
// session holds a login to it on any queue.
bool IsKnownServer(SessionContext *session, const char *server);

// The protocol version known for the control record's server: the second-
// program version for kind 2, else the main one; *known is 1 when a login
// record of connection 0 or 1 supplied it.
int32_t GetServerVersion(KQControlStruct *control, ProgramKind kind, uint8_t *known);

// The handle place of a server for a program kind: the second program's for
// kind 2, else the main one.
ClientSlot &SelectClientSlot(ServerRecord &server, ProgramKind kind);

// Records the control record's session id (just copied from a reply) as the
// one to send on the queue's next requests: in the record of an
// impersonation under way for the control record, and in the queue's login
// record of the control record's user, password and server (the connection
// of a server's fixed program for a queue other than the administration
// queue), the latter not while the session holds a caller-supplied session
// id.
void SaveSessionId(KQControlStruct *control, Queue queue);
void SaveSessionId(SessionContext &session, KQControlStruct *control, Queue queue);

// Closes the connections of every server record (see ClientSlot::Close: a
// call waiting on one wakes with an error).
void CloseServerConnections(SessionContext &session);

// Frees every server, information and login record of the session with the
// handles and keys they hold.
void ReleaseConnectionRecords(SessionContext &session);

// Releases a login's two session keys.
void ReleaseSessionKeys(LoginRecord &login);

}  // namespace kq

#endif
