// The per-session record behind a caller's control record, and how calls
// find it.
//
// Ownership: the library owns every SessionContext; it is created by
// KQInitialization and ended by KQTermination. A caller's control record only
// names it, so a stale, copied or forged record is checked before its
// pointer is used: contexts live in slots of blocks the library never gives
// back, and a pointer is used only when it names a slot whose session lives.
//
// Thread rules: finding a session takes no lock. Every exported call that
// works on a session holds a SessionUse for its length; the use counts the
// call in the session's own state word, and the end of the session waits
// until no call of another thread holds one.
#ifndef KQ_SESSION_SESSION_CONTEXT_H
#define KQ_SESSION_SESSION_CONTEXT_H

#include <sys/time.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "kq/session.h"
#include "platform/decode_limits.h"
#include "platform/locks.h"
#include "session/core/codec_state.h"
#include "session/core/remembered_control.h"
#include "wire/wire_session_view.h"

namespace kq {

namespace rpc {
struct RuntimeContext;
}

// Records of other parts of the session core and of the version adapters;
// their own modules define and release them.
struct ServerRecord;
struct ServerInfoRecord;
struct LoginRecord;
struct ImpersonationRecord;
struct CompatScratch;
struct BulkEntryQueue;
struct SessionSlot;

inline constexpr uint32_t kSessionContextMagic = 0x1a942f50u;
inline constexpr std::size_t kSessionTextSize = 256;
inline constexpr std::size_t kOverlayGroupSize = 255;  // 254 characters and NUL
inline constexpr std::size_t kClientAddressSize = 129;
inline constexpr std::size_t kLocaleSize = 65;  // 64 characters and NUL
inline constexpr int kConnectionCount = 3;

inline constexpr int32_t kDefaultNormalTimeout = 120;
inline constexpr int32_t kDefaultLongTimeout = 300;
inline constexpr int32_t kDefaultExtraLongTimeout = 1800;
inline constexpr int32_t kDefaultResponseChunkSize = 500000;

struct SessionContext {
  uint32_t magic = 0;
  // Where the context lives and its calls are counted (session_context.cpp);
  // null for a context the library did not create (tests).
  SessionSlot *slot = nullptr;

  // Settings read at creation; several are session variables too.
  int32_t responseChunkSize = 0;
  int32_t normalTimeout = 0;
  int32_t longTimeout = 0;
  int32_t extraLongTimeout = 0;
  uint32_t fixedProgram = 0;
  uint32_t programFixed = 0;
  int32_t tcpPort = 0;
  // The most bytes one reply may bring (the ReplyLimit setting).
  uint64_t replyLimit = limits::kDefaultReplyLimit;
  char transportKind[16] = {};
  char overlayGroup1[kOverlayGroupSize] = {};
  char overlayGroup2[kOverlayGroupSize] = {};
  // The user's language (configuration or environment) when the session
  // started: the locale of control records that name none.
  char profileLanguage[kLocaleSize] = {};
  // Nothing but the key exchange may travel in the clear: a server that
  // does not encrypt is refused before any login or call data is sent
  // ("RequireEncryption", KQREQUIRE_ENCRYPTION).
  bool requireEncryption = false;

  // Call recording: the recorders own these members. Every call of any
  // thread looks at the switch, which termination turns off under the
  // session's locks.
  uint32_t recordingFlags = 0;
  std::atomic<bool> recordingOn{false};
  bool recordInitAndTerm = false;
  std::FILE *commandFile = nullptr;
  std::FILE *resultsFile = nullptr;
  char *commandFileName = nullptr;
  char *resultsFileName = nullptr;
  const char *recordedCallName = nullptr;  // a static text: the call's name
  KQControlStruct *recordedControl = nullptr;
  timeval callStart = {};
  timeval nestedCallStart = {};
  timeval previousCallEnd = {};
  bool nestedCall = false;
  bool recordedCallOpen = false;
  const char *outerCallName = nullptr;

  // The API log set by the caller.
  uint32_t logTypeMask = 0;
  uint32_t logOptions = 0;
  std::FILE *logStream = nullptr;

  rpc::RuntimeContext *runtimeContext = nullptr;

  // Lock order: the call lock before the connection lock. Both recursive.
  platform::LockRecord callLock = {};
  platform::LockRecord connectionLock = {};
  // Counts the set-ups that ended, under setUpMutex; a thread waiting for
  // another thread's set-up waits on setUpEnded for the count to move.
  std::mutex setUpMutex;
  std::condition_variable setUpEnded;
  uint64_t setUpsEnded = 0;

  // Servers, their information, logins and impersonations; the lists are
  // walked and changed under recordListMutex (see server_records.h).
  std::mutex recordListMutex;
  ServerRecord *servers = nullptr;
  ServerInfoRecord *serverInfos = nullptr;
  LoginRecord *logins[kConnectionCount] = {};
  LoginRecord *currentLogin[kConnectionCount] = {};
  void *spareClient[kConnectionCount] = {};
  ImpersonationRecord *impersonations = nullptr;
  // Set once an impersonation record is first added: until then every call
  // skips looking for one.
  std::atomic<bool> impersonationsStored{false};
  // Set once a client-managed transaction handle is first stored in a server
  // record: until then every call skips looking for one.
  std::atomic<bool> clientTransactionStored{false};
  // Session variables kept as a byte (see the session variables' table).
  uint8_t serverInfoRetry = 0;

  // Call engine state. connectionsClosed is set by another thread's
  // KQCloseNetworkConnections (read and written atomically).
  bool connectionsClosed = false;
  uint8_t callerManagedSessionIds = 0;  // a byte session variable

  // Entry calls. The stop mark of chunked transfers is set by another
  // thread's KQCloseNetworkConnections (read and written atomically) and
  // cleared by each chunked call as it starts; a chunked loop reads it
  // before every request. lastEntryId and lastCount are session variables
  // 1957 and 1956.
  bool chunkedTransferStopped = false;
  char lastEntryId[16] = {};
  int32_t lastCount = 0;
  // The queue of the open bulk entry transaction, null while none is open
  // (the entry calls own it; see src/api/entry/bulk_queue.h).
  BulkEntryQueue *bulkQueue = nullptr;

  // Reply buffers of the stubs (see result_slots.h).
  void **resultSlots = nullptr;
  uint32_t resultSlotCount = 0;

  // Version adapters' scratch records.
  CompatScratch *compatScratch = nullptr;
  // The names a version step left out of the request's lists because the
  // server could not hold them, ", "-separated and cut to a status text; the
  // engine clears them before a request's steps and reports them as a
  // warning of the call once its reply came.
  char compatLeftOut[256] = {};

  // Encryption provider context and the XML parser handle; their subsystems
  // create and release them.
  void *providerContext = nullptr;
  void *xmlParserHandle = nullptr;

  // What the wire filters read of the session: the character sets of the
  // current call, the conversion-suspension counts and the protocol version
  // of the current server record (see connections/server_version_view.h).
  wire::WireSessionView wire;
  // The server text codecs' character set and fault description.
  CodecSessionState codec;
  // The control record of the last qualifier load, for keyword values.
  RememberedControl rememberedControl;
  // The server record last looked up; its negotiated version is the one the
  // filters code for.
  ServerRecord *currentServer = nullptr;

  char *clientString = nullptr;
  char clientAddress[kClientAddressSize] = {};
  // Filled in and replaced under the process-wide source-identifier lock,
  // and the pointer changes under sourceIdMutex as well: a request that
  // finds the identifier made reads it under the session's mutex alone.
  char *sourceIdentifier = nullptr;
  std::mutex sourceIdMutex;
  // Stores of the source identifier this session made (it stops at two).
  int32_t sourceIdSaves = 0;

  // Texts returned to callers; valid until the next call of the same kind.
  char catalogText[kSessionTextSize] = {};
  char systemErrorText[kSessionTextSize] = {};
  char versionText[kSessionTextSize] = {};

  KQUserNameSource userNameSource = nullptr;
  KQAuthStringSource authStringSource = nullptr;
  KQNativeAuthenticationSource nativeAuthenticationSource = nullptr;

  bool exportSwitch = false;
  int32_t serverTextCharSetOverride = 0;
  int32_t clientKind = 0;
  int32_t clientValue = 0;
  uint8_t controlOption = 0;  // 0 or 1
  int32_t propertyValue = 0;
  void *recordingContext = nullptr;
};

// The session of a control record, made the calling thread's current one.
// Without a control record: the thread's current session (status untouched).
// A record that names no live session gives NULL and, when a status list is
// given, adds (2, 161); the thread's current session is then left as it was.
// The session found stays only while the caller holds a SessionUse of it.
SessionContext *GetSessionContext(KQControlStruct *control, KQStatusList *status);

// Holds a session for the length of one exported call: validates the
// control record as GetSessionContext does (without a control record, the
// thread's current session) and counts the call as in progress, so that the
// end of the session waits for it. A session whose end has begun takes no
// new call: get() is NULL then (161 added when a status list is given).
// A use nested in another use of the same session on the same thread (the
// library calling itself) is not counted again and is always granted.
class SessionUse {
 public:
  SessionUse(KQControlStruct *control, KQStatusList *status);
  // The caller's control record of an exported call: the same, except that
  // a NULL record names no session (get() NULL, 161 added when a status
  // list is given). The thread's current session serves the code below the
  // exported calls, never a caller who gave no record.
  struct CallerRecord {
    KQControlStruct *control;
  };
  SessionUse(CallerRecord record, KQStatusList *status);
  ~SessionUse();
  SessionUse(const SessionUse &) = delete;
  SessionUse &operator=(const SessionUse &) = delete;
  SessionContext *get() const { return session_; }

  // The thread's chain of uses, innermost first (see session_context.cpp).
  struct Link {
    SessionContext *session = nullptr;
    bool counted = false;  // holds one count of the session's state word
    bool ending = false;   // the use of the thread that ends the session
    Link *outer = nullptr;
  };

 private:
  void Enter(KQControlStruct *control, KQStatusList *status);

  SessionContext *session_ = nullptr;
  Link link_;
};

// The end of a session, on the thread that ends it. The constructor
// validates the control record and marks the session ending: from then on no call of
// another thread enters it and no server call of another thread starts in
// it. It fails (NULL) when the record names no live session, when another
// thread ends it already, or when this thread is inside a call of it (a
// callback cannot end the session whose call it serves).
class SessionEnd {
 public:
  explicit SessionEnd(KQControlStruct *control);
  // Without Finish or Reopen the session is given back (Reopen).
  ~SessionEnd();
  SessionEnd(const SessionEnd &) = delete;
  SessionEnd &operator=(const SessionEnd &) = delete;
  SessionContext *get() const { return session_; }

  // Blocks until no call of another thread is inside the session.
  void WaitForOtherCalls();
  // Gives the session back to its callers (it stays alive).
  void Reopen();
  // Destroys the context and gives its slot back; the session's resources
  // must have been released.
  void Finish();

 private:
  SessionContext *session_ = nullptr;
  SessionUse::Link link_;
};

// Creates a session context in a free slot: live, counted by no call. NULL
// when memory runs out. Until its creator ends it (SessionEnd), any thread
// can find it.
SessionContext *NewSessionContext();

// True when the session's end has begun and the calling thread is not the
// one ending it: such a thread starts no further server call in it.
bool SessionRefusesCalls(const SessionContext &session);

// How many threads' calls are inside the session now.
int32_t SessionCallsInProgress(const SessionContext &session);

// The calling thread's current session, or NULL; also NULL when that
// session has been ended since (on any thread).
SessionContext *CurrentSession();
// The same without the liveness check, for code that runs inside a call that
// has just validated the session with GetSessionContext.
SessionContext *CurrentSessionUnchecked();
void SetCurrentSession(SessionContext *session);

// True when the pointer names a live session (nothing is read through a
// pointer that does not name a slot of the library's).
bool IsLiveSession(const void *session);

}  // namespace kq

#endif
