// What the session core and the call frame need from the subsystems around
// them: the encryption provider, call recording, the bulk entry queue, the
// XML bridge, the connections and call engine that end a session's server
// sessions, the call frame that first contact asks a new server's
// information through, the form list the version steps serve version 7
// with, the impersonation records that keep a reply's session id, and the
// exported calls that the keyword values and call recording make.
//
// Each entry is one narrow operation. The table the library starts with is
// assembled where the subsystems meet (src/api/seams/library_seams.cpp), so the
// session core names none of them; a subsystem not built yet answers there
// as a library in which it has nothing to do. Tests swap the whole table to
// watch what the session asks for.
// Calls read the table in force without a lock and without copying it: a
// table once in force stays valid for the process.
#ifndef KQ_SESSION_SESSION_SEAMS_H
#define KQ_SESSION_SESSION_SEAMS_H

#include <cstddef>

#include "kq/admin.h"
#include "kq/codecs.h"
#include "kq/definitions.h"
#include "kq/server_info.h"
#include "kq/session.h"
#include "kq/wire_types.h"
#include "session/core/recorded_value.h"

namespace kq {

struct SessionContext;
struct CallRow;
class CallLockState;

// What queueBulkEntry returns for a call it did not queue.
inline constexpr int kNotQueued = -1;

struct SessionSeams {
  // Loads the external encryption provider or binds the built-in one.
  // Returns 0 or the message number of the failure.
  int (*bindEncryptionProvider)();
  // Sets up and releases session.providerContext. Init returns 0 or a
  // message number.
  int (*initProviderContext)(SessionContext &session);
  void (*releaseProviderContext)(SessionContext &session);

  // Opens the session's two recording files (NULL names: the default
  // files) and switches recording on; 0, or 2 when a file cannot be opened.
  int (*startRecording)(SessionContext &session, const char *commandFile, const char *resultsFile);
  // Writes a call (the row names it and its recorder) with its inputs to
  // the command file, and its results section with its outputs to the
  // results file. Called only while the session records.
  void (*recordCall)(SessionContext &session, const CallRow &call, const RecordedValue *inputs,
                     std::size_t count);
  void (*writeCallResults)(SessionContext &session, const CallRow &call, int result,
                           const KQStatusList *status, const RecordedValue *outputs,
                           std::size_t count);
  // Closes the recording files and releases their names.
  void (*closeRecording)(SessionContext &session);

  // Queues an entry change (a call whose row has a bulk record type, its
  // request as filled) while the session's bulk entry transaction is open.
  // Returns kNotQueued when none is open; else 0 (or the type of a status it
  // added) when the change was queued, 2 or more when it failed.
  int (*queueBulkEntry)(SessionContext &session, const CallRow &call, const void *request,
                        KQStatusList *status);
  // Discards the queue of an open bulk entry transaction.
  void (*releaseBulkQueue)(SessionContext &session);

  // Releases session.xmlParserHandle when the XML companion is loaded.
  void (*releaseXmlParserHandle)(SessionContext &session);

  // Ends every server session the context holds, with a private control
  // record, and releases the login, server, server-information and
  // impersonation records. Statuses go to a private list.
  void (*endServerSessions)(SessionContext &session, KQControlStruct *privateControl);
  // Releases the version adapters' scratch records.
  void (*releaseCompatScratch)(SessionContext &session);

  // Asks the control record's server for information items on the
  // library's behalf (first contact), through the call frame. The reply's
  // list moves to `result`, which the caller releases. Returns the type of
  // the first status, 2 on failure.
  int (*fetchServerInfo)(KQControlStruct *control, const KQServerInfoRequestList &items,
                         KQServerInfoList &result, const CallLockState &lock, KQStatusList *status);

  // The plain form list (the exported call, through the call frame) and the
  // packing of its names into counted texts, with which the version steps
  // serve the form list with aliases to servers of version 7.
  int (*listForms)(KQControlStruct *control, KQTimestamp changedSince, unsigned int formType,
                   const char *name, KQInternalIdList *fieldIds, KQPropList *properties,
                   KQNameList *names, KQStatusList *status);
  int (*packNameList)(const KQNameList *in, KQCountedStringList *out);

  // Keeps the control record's session id, just copied from a reply, in the
  // record of an impersonation under way for it (the impersonation records
  // sit above the connections that keep the logins' session ids).
  void (*recordImpersonatedSessionId)(SessionContext &session, const KQControlStruct &control);

  // Exported calls (through the call frame) that layers below the exported
  // calls make: the server information and the user's groups that keyword
  // values are read from, and the decoders of status-history and diary texts
  // with which a recording prints such values.
  int (*getServerInfo)(KQControlStruct *control, const KQServerInfoRequestList *items,
                       KQServerInfoList *result, KQStatusList *status);
  int (*listGroups)(KQControlStruct *control, const char *user, const char *password,
                    KQGroupInfoList *groups, KQStatusList *status);
  int (*decodeStatusHistory)(KQControlStruct *control, const char *text, KQStatusHistoryList *list,
                             KQStatusList *status);
  int (*decodeDiary)(KQControlStruct *control, const char *text, KQDiaryList *list,
                     KQStatusList *status);

  // The call-table rows (queue, time-out, stub) of the server calls the
  // session makes on its own behalf: the key exchange, the server's security
  // information, the end of an impersonation and of a server session. The
  // table belongs to the exported calls, above the session.
  struct CallRows {
    const CallRow *startKeyExchange;
    const CallRow *finishKeyExchange;
    const CallRow *getServerSecurityInfo;
    const CallRow *setImpersonatedUser;
    const CallRow *termination;
  } rows;
};

// The table in force.
const SessionSeams &CurrentSessionSeams();
// Puts a table in force and returns the one it replaces.
SessionSeams ReplaceSessionSeams(const SessionSeams &seams);
// The table a library starts with.
SessionSeams DefaultSessionSeams();

}  // namespace kq

#endif
