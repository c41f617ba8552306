// What the session lifecycle needs from the subsystems around it: the
// encryption provider, call recording, the XML bridge, and the connections
// and call engine that end a session's server sessions.
//
// Each entry is one narrow operation. The default table names the
// operations of the subsystems that are built (the encryption provider, the
// end of the server sessions, the version adapters' scratch records) and,
// for the others, the behaviour of a library in which that subsystem has
// nothing to do (no recording, no XML handle); tests swap the whole table to
// watch what the lifecycle asks for.
#ifndef KQ_SESSION_SESSION_SEAMS_H
#define KQ_SESSION_SESSION_SEAMS_H

#include "kq/session.h"

namespace kq {

struct SessionContext;

enum class RecordedCall { kInitialization, kTermination, kListServer };

struct SessionSeams {
  // Loads the external encryption provider or binds the built-in one.
  // Returns 0 or the message number of the failure.
  int (*bindEncryptionProvider)();
  // Sets up and releases session.providerContext. Init returns 0 or a
  // message number.
  int (*initProviderContext)(SessionContext &session);
  void (*releaseProviderContext)(SessionContext &session);

  // Opens the two recording files (NULL names: the default files) and
  // switches recording on; 0, or 2 when a file cannot be opened.
  int (*startRecording)(KQControlStruct *control, const char *commandFile, const char *resultsFile,
                        KQStatusList *status);
  // Writes a call to the command file, and its results to the results file.
  void (*recordCall)(SessionContext &session, RecordedCall call);
  void (*writeCallResults)(SessionContext &session, RecordedCall call, int result,
                           const KQStatusList *status, const KQServerNameList *servers);
  // Closes the recording files and releases their names.
  void (*closeRecording)(SessionContext &session);

  // Releases session.xmlParserHandle when the XML companion is loaded.
  void (*releaseXmlParserHandle)(SessionContext &session);

  // Ends every server session the context holds, with a private control
  // record, and releases the login, server, server-information and
  // impersonation records. Statuses go to a private list.
  void (*endServerSessions)(SessionContext &session, KQControlStruct *privateControl);
  // Releases the version adapters' scratch records.
  void (*releaseCompatScratch)(SessionContext &session);
};

// A copy of the table in force.
SessionSeams CurrentSessionSeams();
// Puts a table in force and returns the one it replaces.
SessionSeams ReplaceSessionSeams(const SessionSeams &seams);
// The table a library starts with.
SessionSeams DefaultSessionSeams();

}  // namespace kq

#endif
