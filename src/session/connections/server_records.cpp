/*
 * Keeps the session's server, server-information and per-connection login records in singly linked
 * lists headed in SessionContext, each new record pushed at the head. Every walk or change of a
 * list holds the session's record-list mutex, while slower work (copying names into a new record,
 * working out a character set, wiping and freeing keys) runs outside it. Information records are
 * read as copies made under the lock and written whole by StoreServerInfo, so a reader never sees
 * half a report. At termination ReleaseConnectionRecords detaches all the lists under the lock and
 * frees them afterwards.
 */
#include "session/connections/server_records.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "crypto/prepared_key.h"
#include "platform/charset.h"
#include "session/core/record_text.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"

namespace kq {
namespace {

// Serialises walks and insertions of the session's record lists: the
// exported connection calls reach the lists without a session lock.
std::mutex &ListMutex(SessionContext &session) {
  return session.recordListMutex;
}

// Whether a record's text (at most `limit` characters) is the control
// record's member, which may lack a terminator within its `size`. One pass:
// every call compares three or four of these.
bool SameText(const char *record, std::size_t limit, const char *control, std::size_t size) {
  // Example: record "abc" against control "abc" of size 65 matches at i = 3, where both hold '\0'.
  // A control member filling all `size` bytes with no terminator reads as ending at `size`, so it
  // matches a record text of exactly that length.
  for (std::size_t i = 0;; ++i) {
    const char c = i < size ? control[i] : '\0';
    if (record[i] != c) return false;
    if (c == '\0') return true;
    if (i == limit) return false;  // longer than any record text
  }
}

// Leaves out the authentication string. SaveSessionId keeps its current login on this looser test
// but searches the list with LoginMatches.
bool UserMatches(const LoginRecord &login, const KQControlStruct &control) {
  return SameText(login.user, kLoginUserLength, control.user, sizeof control.user) &&
         SameText(login.password, kLoginPasswordLength, control.password,
                  sizeof control.password) &&
         SameText(login.server, kServerNameLength, control.server, sizeof control.server);
}

// All four members must match byte for byte, case included.
bool LoginMatches(const LoginRecord &login, const KQControlStruct &control) {
  return UserMatches(login, control) && SameText(login.authentication, kLoginAuthenticationLength,
                                                 control.authString, sizeof control.authString);
}

// Exact and case-sensitive, unlike the comparison in IsKnownServer.
bool ServerIs(const char *recordName, const KQControlStruct &control) {
  return SameText(recordName, kServerNameLength, control.server, sizeof control.server);
}

}  // namespace

LoginRecord::~LoginRecord() {
  OPENSSL_cleanse(password, sizeof password);
  OPENSSL_cleanse(protectedPassword, sizeof protectedPassword);
}

// A name longer than 64 characters is cut to its first 64 for the comparison, so it finds the
// record that holds that prefix. Lookup and insertion happen under one hold of the lock, so two
// threads asking for the same new name add only one record. A new record keeps the default
// versions of ServerRecord.
ServerRecord *GetServerRecord(SessionContext *session, const char *server, bool makeCurrent) {
  if (session == nullptr || server == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  // The key is the name as kept: its first 64 characters.
  const std::size_t length = strnlen(server, kServerNameLength);
  for (ServerRecord *record = session->servers; record != nullptr; record = record->next)
    if (std::strlen(record->name) == length && std::memcmp(record->name, server, length) == 0) {
      if (makeCurrent && session->currentServer != record) session->currentServer = record;
      return record;
    }
  // Running out of memory gives null rather than an exception.
  auto *record = new (std::nothrow) ServerRecord;
  if (record == nullptr) return nullptr;
  CopyText(record->name, kServerNameLength, server);
  record->next = session->servers;
  session->servers = record;
  if (makeCurrent) session->currentServer = record;
  return record;
}

// The caller's name is measured up to 65 bytes, so a name longer than 64 characters matches no
// record. The pointer is returned after the lock is released.
ServerInfoRecord *FindServerInfo(SessionContext *session, const char *server) {
  if (session == nullptr || server == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  for (ServerInfoRecord *record = session->serverInfos; record != nullptr; record = record->next)
    if (SameText(record->name, kServerNameLength, server, kServerNameLength + 1)) return record;
  return nullptr;
}

bool ReadServerInfo(SessionContext *session, const char *server, ServerInfoRecord *copy) {
  *copy = ServerInfoRecord{};
  if (session == nullptr || server == nullptr) return false;
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  for (ServerInfoRecord *record = session->serverInfos; record != nullptr; record = record->next)
    if (SameText(record->name, kServerNameLength, server, kServerNameLength + 1)) {
      *copy = *record;
      // The copy is detached from the list so it cannot be used to walk the list outside the lock.
      copy->next = nullptr;
      return true;
    }
  return false;
}

namespace {

// The code of a server's language text (see ServerCharSetCode), null for a
// server without an information record.
int LanguageCharSet(const char *language) {
  // -1 marks "no code yet". The fallback below also covers a name CharSetCode does not know.
  int code = -1;
  if (language != nullptr) {
    // Substring tests, so a language such as "ja_JP.SJIS" gives the SJIS code. The default
    // "en_US.ascii" is passed whole to CharSetCode.
    if (std::strstr(language, "SJIS") != nullptr)
      code = platform::CharSetCode("SJIS");
    else if (std::strstr(language, "UTF-8") != nullptr)
      code = platform::CharSetCode("UTF-8");
    else
      code = platform::CharSetCode(language);
  }
  return code >= 0 ? code : platform::CharSetCode("");
}

}  // namespace

int ServerCharSetCode(const ServerInfoRecord *info) {
  return LanguageCharSet(info != nullptr ? info->language : nullptr);
}

// Only the members the view needs are copied under the lock. An unloaded record's language text is
// copied out so the set lookup runs after the lock is released.
ServerInfoView ReadServerInfoView(SessionContext &session, const char *server) {
  ServerInfoView view;
  char language[kServerLanguageLength + 1] = {};
  if (server != nullptr) {
    std::lock_guard<std::mutex> hold(ListMutex(session));
    for (const ServerInfoRecord *record = session.serverInfos; record != nullptr;
         record = record->next)
      if (SameText(record->name, kServerNameLength, server, kServerNameLength + 1)) {
        view.found = true;
        view.loaded = record->loaded;
        // A loaded record no longer changes, so its cached code is used as it stands.
        if (view.loaded)
          view.charSet = record->loadedCharSet;
        else
          std::memcpy(language, record->language, sizeof language);
        view.version7OrLater = record->version7OrLater;
        view.requestSizeLimit = record->requestSizeLimit;
        break;
      }
  }
  // The code is worked out outside the lock.
  if (!view.loaded) view.charSet = LanguageCharSet(view.found ? language : nullptr);
  return view;
}

void StoreServerInfo(SessionContext &session, ServerInfoRecord *record,
                     const ServerInfoRecord &loaded) {
  // Worked out before the lock is taken, so the lock covers only the copy.
  const int charSet = LanguageCharSet(loaded.language);
  std::lock_guard<std::mutex> hold(ListMutex(session));
  // A whole-record assignment would overwrite the list link and the name. Both are saved and put
  // back, so the list stays intact and the record keeps its key.
  ServerInfoRecord *const next = record->next;
  char name[sizeof record->name];
  std::memcpy(name, record->name, sizeof name);
  *record = loaded;
  record->next = next;
  std::memcpy(record->name, name, sizeof name);
  record->loaded = true;
  record->loadedCharSet = charSet;
}

// The allocation and the name copy run outside the lock; only the linking holds it.
ServerInfoRecord *AddServerInfo(SessionContext *session, const char *server) {
  if (session == nullptr || server == nullptr) return nullptr;
  auto *record = new (std::nothrow) ServerInfoRecord;
  if (record == nullptr) return nullptr;
  CopyText(record->name, kServerNameLength, server);
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  record->next = session->serverInfos;
  session->serverInfos = record;
  return record;
}

void RemoveServerInfo(SessionContext *session, ServerInfoRecord *info) {
  if (session == nullptr || info == nullptr) return;
  bool unlinked = false;
  {
    std::lock_guard<std::mutex> hold(ListMutex(*session));
    // Walking through the link pointers unlinks the head and an inner record alike.
    for (ServerInfoRecord **link = &session->serverInfos; *link != nullptr; link = &(*link)->next) {
      if (*link == info) {
        *link = info->next;
        unlinked = true;
        break;
      }
    }
  }
  // A record no longer in the list was freed with the others.
  if (unlinked) delete info;
}

LoginRecord *FindLoginRecord(KQControlStruct *control, int index, KQStatusList *status) {
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr || control == nullptr) return nullptr;
  return FindLogin(*session, *control, index);
}

// The index's current login is tried first, then the list from its head. Records are pushed at the
// head, so of two equal logins the newer is found first.
LoginRecord *FindLogin(SessionContext &session, const KQControlStruct &control, int index) {
  if (index < 0 || index >= kConnectionCount) return nullptr;
  std::lock_guard<std::mutex> hold(ListMutex(session));
  LoginRecord *current = session.currentLogin[index];
  if (current != nullptr && LoginMatches(*current, control)) return current;
  for (LoginRecord *login = session.logins[index]; login != nullptr; login = login->next)
    if (LoginMatches(*login, control)) return login;
  return nullptr;
}

// The new record does not become the index's current login. SaveSessionId makes a login current
// when it stores a reply's session id for it.
LoginRecord *AddLoginRecord(SessionContext *session, const KQControlStruct &control, int index) {
  if (session == nullptr || index < 0 || index >= kConnectionCount) return nullptr;
  auto *login = new (std::nothrow) LoginRecord;
  if (login == nullptr) return nullptr;
  CopyText(login->user, kLoginUserLength, control.user);
  CopyText(login->password, kLoginPasswordLength, control.password);
  CopyText(login->authentication, kLoginAuthenticationLength, control.authString);
  CopyText(login->server, kServerNameLength, control.server);
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  login->next = session->logins[index];
  session->logins[index] = login;
  return login;
}

void RemoveLoginRecord(SessionContext *session, int index, LoginRecord *login) {
  if (session == nullptr || login == nullptr || index < 0 || index >= kConnectionCount) return;
  {
    std::lock_guard<std::mutex> hold(ListMutex(*session));
    for (LoginRecord **link = &session->logins[index]; *link != nullptr; link = &(*link)->next) {
      if (*link == login) {
        *link = login->next;
        break;
      }
    }
    // Cleared so the current pointer cannot be left on the freed record.
    if (session->currentLogin[index] == login) session->currentLogin[index] = nullptr;
  }
  // Keys are wiped and freed outside the lock, and before the delete, because the destructor wipes
  // only the passwords.
  ReleaseSessionKeys(*login);
  delete login;
}

bool IsKnownServer(SessionContext *session, const char *server) {
  if (session == nullptr || server == nullptr || server[0] == '\0') return false;
  // Reads at most 65 bytes: a name of 65 or more characters is rejected, not cut to 64 as in
  // GetServerRecord.
  const std::size_t length = strnlen(server, kServerNameLength + 1);
  if (length > kServerNameLength) return false;
  auto same = [server, length](const char *name) {
    // Case is ignored, so "HOST" matches a record named "host".
    return std::strlen(name) == length && strncasecmp(name, server, length) == 0;
  };
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  // A server record counts only once the caller has named it. A login on any index counts whether
  // or not it is current.
  for (const ServerRecord *record = session->servers; record != nullptr; record = record->next)
    if (record->namedByCaller.load() && same(record->name)) return true;
  for (const LoginRecord *const &first : session->logins)
    for (const LoginRecord *login = first; login != nullptr; login = login->next)
      if (same(login->server)) return true;
  return false;
}

int32_t GetServerVersion(KQControlStruct *control, ProgramKind kind, uint8_t *known) {
  auto pick = [kind](const LoginRecord &login) {
    return kind == ProgramKind::kSecond ? login.secondVersion : login.mainVersion;
  };
  // Cleared first, so every path that returns a default leaves *known at 0.
  if (known != nullptr) *known = 0;
  SessionContext *session = control != nullptr ? GetSessionContext(control, nullptr) : nullptr;
  if (session != nullptr) {
    std::lock_guard<std::mutex> hold(ListMutex(*session));
    // Search order: the current logins of connections 1 and 0, then the whole lists of 1 and 0.
    // Connection 2 is never consulted.
    const LoginRecord *candidates[] = {session->currentLogin[1], session->currentLogin[0]};
    for (const LoginRecord *login : candidates) {
      if (login != nullptr && ServerIs(login->server, *control)) {
        if (known != nullptr) *known = 1;
        return pick(*login);
      }
    }
    for (int index : {1, 0}) {
      for (const LoginRecord *login = session->logins[index]; login != nullptr;
           login = login->next) {
        if (ServerIs(login->server, *control)) {
          if (known != nullptr) *known = 1;
          return pick(*login);
        }
      }
    }
  }
  // A null control, no session or no matching login gives 5 for the second program and 20 for the
  // main one.
  return kind == ProgramKind::kSecond ? kDefaultSecondProgramVersion : kNewestProtocolVersion;
}

ClientSlot &SelectClientSlot(ServerRecord &server, ProgramKind kind) {
  return kind == ProgramKind::kSecond ? server.secondClient : server.mainClient;
}

void SaveSessionId(KQControlStruct *control, Queue queue) {
  if (SessionContext *session = GetSessionContext(control, nullptr))
    SaveSessionId(*session, control, queue);
}

void SaveSessionId(SessionContext &sessionRecord, KQControlStruct *control, Queue queue) {
  SessionContext *session = &sessionRecord;
  // An impersonation under way keeps the id of its own session.
  CurrentSessionSeams().recordImpersonatedSessionId(*session, *control);
  if (session->callerManagedSessionIds) return;
  int index = QueueNumber(queue);
  std::lock_guard<std::mutex> hold(ListMutex(*session));
  if (index != 0) {
    // A fixed program serves the fast and list queues on one connection.
    uint32_t program = session->fixedProgram;
    // Without a session-wide fixed program, the loop takes the fixed program of a server record
    // named like the control record's server. It does not stop at a match, so the last match in
    // the list wins.
    if (program == 0) {
      for (const ServerRecord *server = session->servers; server != nullptr; server = server->next)
        if (ServerIs(server->name, *control)) program = server->fixedProgram.load();
    }
    // Example: a fixed kAdminProgram moves the fast or list queue to connection 0, any other
    // nonzero program moves it to connection 1, and zero keeps the queue's own index.
    if (program != 0) index = program != kAdminProgram ? 1 : 0;
  }
  LoginRecord *login = session->currentLogin[index];
  // A current login that differs from the control record only in authentication is kept. Otherwise
  // the first full match in the list is found and made current.
  if (login == nullptr || !UserMatches(*login, *control)) {
    login = nullptr;
    for (LoginRecord *candidate = session->logins[index]; candidate != nullptr;
         candidate = candidate->next)
      if (LoginMatches(*candidate, *control)) {
        login = candidate;
        session->currentLogin[index] = login;
        break;
      }
  }
  if (login == nullptr) return;
  login->sessionId = control->sessionId;
  // The list queue keeps it for program 390600 too, the last of its slots.
  if (index == 2)
    login->listSessionIds[kListProgramSessionIds - 1] = static_cast<int32_t>(control->sessionId);
}

void ReleaseSessionKeys(LoginRecord &login) {
  // The server key and then the client key. Each is reset to an empty SessionKey afterwards, so a
  // later call finds no key material to free.
  for (SessionKey *key : {&login.serverKey, &login.clientKey}) {
    if (key->keyMaterial != nullptr) {
      // The key must not outlive its use in freed memory.
      volatile uint8_t *bytes = key->keyMaterial;
      for (uint32_t i = 0; i < key->keyLength; ++i) bytes[i] = 0;
      std::free(key->keyMaterial);
    }
    // Freeing the contexts wipes the key schedules they hold.
    crypto::FreePreparedDataKey(key->prepared);
    *key = SessionKey{};
  }
}

// Only the handles are closed; the records stay in the list. The lock is held while every handle
// is closed.
void CloseServerConnections(SessionContext &session) {
  std::lock_guard<std::mutex> hold(ListMutex(session));
  for (ServerRecord *record = session.servers; record != nullptr; record = record->next) {
    record->mainClient.Close();
    record->secondClient.Close();
  }
}

void ReleaseConnectionRecords(SessionContext &session) {
  ServerRecord *servers;
  ServerInfoRecord *infos;
  LoginRecord *logins[kConnectionCount];
  {
    // All heads and current pointers are detached under the lock. The records are then freed
    // outside it, so a later walk under the lock finds empty lists and never a freed record.
    std::lock_guard<std::mutex> hold(ListMutex(session));
    servers = session.servers;
    infos = session.serverInfos;
    session.servers = nullptr;
    session.currentServer = nullptr;
    session.serverInfos = nullptr;
    for (int index = 0; index < kConnectionCount; ++index) {
      logins[index] = session.logins[index];
      session.logins[index] = nullptr;
      session.currentLogin[index] = nullptr;
    }
  }
  while (servers != nullptr) {
    ServerRecord *next = servers->next;
    delete servers;
    servers = next;
  }
  while (infos != nullptr) {
    ServerInfoRecord *next = infos->next;
    delete infos;
    infos = next;
  }
  for (LoginRecord *login : logins) {
    while (login != nullptr) {
      LoginRecord *next = login->next;
      // Keys are released before each delete, as in RemoveLoginRecord.
      ReleaseSessionKeys(*login);
      delete login;
      login = next;
    }
  }
}

}  // namespace kq
