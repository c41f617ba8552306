// The control record that leads every request: built from the caller's
// KQControlStruct for the queue of a call. The builder is also where a
// session first meets a server with a given user: it creates the login
// record of the connection, has the session key exchanged and, for a new
// server, the server's information read. It settles the locale and the two
// character sets, protects the password in the form the server's protocol
// version expects and writes the client string.
//
// Ownership: the text members of a built record point into the caller's
// control record or into buffers of the calling thread, which the thread's
// next build overwrites; the record owns nothing. A record copied with
// CopyRPCControlStruct owns duplicates of everything and is released with
// FreeRPCControlStruct.
//
// Thread rules: the builder takes the session's call lock (unless its caller
// holds it) and then the connection lock; it releases them around the key
// exchange and the server-information load, which make remote calls of their
// own. Another thread that needs a login while its first contact runs waits
// for it to end.
#ifndef KQ_SESSION_CONTROL_RECORD_BUILDER_H
#define KQ_SESSION_CONTROL_RECORD_BUILDER_H

#include <cstddef>
#include <cstdint>

#include "kq/server_info.h"
#include "kq/session.h"
#include "session/connections/queue.h"
#include "session/connections/server_records.h"
#include "session/engine/call_engine.h"
#include "wire/wire_records.h"

namespace kq {

struct SessionContext;
struct ServerInfoRecord;

// Room the caller gives KQGetServerCharSet and KQGetClientCharSet.
inline constexpr std::size_t kCharSetNameSize = 16;
// The last protocol version whose servers take the scrambled form.
inline constexpr int kLastScrambledPasswordVersion = 11;

// Builds `out` for a call on the queue to the program kind: connects and
// logs in on the first call of the control record's user, password,
// authentication string and server on the queue. Returns the type of the
// first status entry (0 when none), 2 on an error, 4 without a status list.
// `session` is the control record's session, held by the caller.
// `serverView`, when given, is the call's view of its server's information
// record: used as it is once the record is loaded, else read again (and
// handed back) after the login is settled.
int LoadRPCControlStruct(SessionContext &session, KQControlStruct *control, Queue queue,
                         ProgramKind kind, RPCControlStruct *out, CallLockState lock,
                         KQStatusList *status, ServerInfoView *serverView);

// The password converted to the server's character set when exactly one of
// the two sets is UTF-8: *out receives a C-heap copy (the caller wipes and
// frees it), else stays null. Returns 0, 154, or 559 when the converted
// password is longer than 30 bytes.
int TranscodePassword(const SessionContext &session, const char *password, char **out);
// The set used for a server's code when the client works in UTF-8.
int MapServerCharSet(int code);
// Writes "<length>:<authentication string>:<client address>" into the
// calling thread's client-string buffer and returns it.
const char *FormatClientString(KQControlStruct *control, KQStatusList *status);
const char *FormatClientString(SessionContext &session, KQControlStruct *control);
// Settles the session's client address (once; kept when already set).
void GetClientAddress(SessionContext &session, KQControlStruct *control);

// Writes the password in the form a server of the protocol version reads
// into `out` (kProtectedPasswordSize bytes): the 120-character encrypted form
// above version 11, the scrambled 30-character form keyed by the operation
// time up to it. False, with an error status, when the encrypted form cannot
// be made.
bool ProtectPasswordInto(const char *password, int32_t version, uint32_t operationTime, char *out,
                         KQStatusList *status);

// Keeps the calling thread's protected password and client string for the
// time it lives and puts them back when it ends: a request built before a
// key renewal is sent again afterwards with its own texts, not those the
// renewal's builds left behind.
class PreservedControlTexts {
 public:
  PreservedControlTexts();
  ~PreservedControlTexts();
  PreservedControlTexts(const PreservedControlTexts &) = delete;
  PreservedControlTexts &operator=(const PreservedControlTexts &) = delete;

 private:
  char password_[kProtectedPasswordSize];
  char *clientString_;  // C heap; null when it could not be kept
};

// Deep copy of a built record; 0 or 154 (nothing is left owned then).
int CopyRPCControlStruct(RPCControlStruct *destination, const RPCControlStruct *source);
// Releases what a copy owns and clears its pointers.
void FreeRPCControlStruct(RPCControlStruct *record);

}  // namespace kq

#endif
