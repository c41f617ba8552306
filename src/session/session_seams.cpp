/*
 * Holds the process-wide table of session hooks, with one mutex guarding every read and every
 * replacement so no copy mixes two tables. The defaults do no work, and all of them report success
 * except starting a recording.
 */
#include "session/session_seams.h"

#include <mutex>

#include "session/session_context.h"

namespace kq {
namespace {

int NoProviderToBind() { return 0; }
int NoProviderContext(SessionContext &) { return 0; }
void NoSessionWork(SessionContext &) {}
// Returning the error type makes a recording start fail by default.
int NoRecording(KQControlStruct *, const char *, const char *, KQStatusList *) {
  return KQ_MESSAGE_ERROR;
}
void NoCallRecorded(SessionContext &, RecordedCall) {}
void NoResultsWritten(SessionContext &, RecordedCall, int, const KQStatusList *,
                      const KQServerNameList *) {}
void NoServerSessions(SessionContext &, KQControlStruct *) {}

constexpr SessionSeams kDefaultSeams{
    .bindEncryptionProvider = NoProviderToBind,
    .initProviderContext = NoProviderContext,
    .releaseProviderContext = NoSessionWork,
    .startRecording = NoRecording,
    .recordCall = NoCallRecorded,
    .writeCallResults = NoResultsWritten,
    .closeRecording = NoSessionWork,
    .releaseXmlParserHandle = NoSessionWork,
    .endServerSessions = NoServerSessions,
    .releaseCompatScratch = NoSessionWork,
};

// Constant-initialised, so the table is in force before any code runs.
std::mutex seamsMutex;
constinit SessionSeams seamsInForce = kDefaultSeams;

}  // namespace

SessionSeams DefaultSessionSeams() { return kDefaultSeams; }

SessionSeams CurrentSessionSeams() {
  std::lock_guard<std::mutex> hold(seamsMutex);
  // The table is returned by value, so a caller keeps the table it read even if another thread
  // replaces it meanwhile.
  return seamsInForce;
}

SessionSeams ReplaceSessionSeams(const SessionSeams &seams) {
  std::lock_guard<std::mutex> hold(seamsMutex);
  // The displaced table is handed back so the caller can restore it with a later replace.
  SessionSeams previous = seamsInForce;
  seamsInForce = seams;
  return previous;
}

}  // namespace kq
