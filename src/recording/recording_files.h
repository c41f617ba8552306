// The two recording files of a session: opening, closing and which file a
// record or a section goes to.
#ifndef KQ_RECORDING_RECORDING_FILES_H
#define KQ_RECORDING_RECORDING_FILES_H

#include <cstdio>

#include "kq/session.h"

namespace kq {
struct SessionContext;
}

namespace kq::recording {

// Opens the files and switches recording on, as KQStartRecording does
// (NULL names: the default files): for a session at its start (the session
// seam). Returns 0, 2, 3 or 4; adds no status.
int StartRecording(KQControlStruct *control, const char *commandFile, const char *resultsFile,
                   KQStatusList *status);
// The same for the session of a running call. Returns 0 or 2.
int OpenRecording(SessionContext &session, const char *commandFile, const char *resultsFile);

// Switches recording off and closes both files; their names are released.
void CloseRecording(SessionContext &session);

// Where command records go: the command file, or the results file when the
// session writes one file only. Null while recording is off.
std::FILE *CommandTarget(const SessionContext &session);
// Where results sections go; null while recording is off.
std::FILE *ResultsTarget(const SessionContext &session);

}  // namespace kq::recording

#endif
