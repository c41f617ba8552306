// The two recording files of a session: opening, closing and which file a
// record or a section goes to.
#ifndef KQ_RECORDING_RECORDING_FILES_H
#define KQ_RECORDING_RECORDING_FILES_H

#include <cstdio>

namespace kq {
struct SessionContext;
}

namespace kq::recording {

// Why a recording file was not opened: the errno value (ELOOP for a
// symbolic link at the name, EPERM for another user's file) and the name.
struct OpenFailure {
  int error = 0;
  const char *name = nullptr;  // one of the names given, or a default name
};

// Opens the files (NULL names: the default files) and switches recording
// on; files already open are kept and the names ignored. The files are
// private to the user (see platform/private_file.h). Returns 0, or 2 when a
// file cannot be opened or its name kept (both files are closed then, and
// `failure` says why).
int OpenRecording(SessionContext &session, const char *commandFile, const char *resultsFile);
int OpenRecording(SessionContext &session, const char *commandFile, const char *resultsFile,
                  OpenFailure &failure);

// Switches recording off and closes both files; their names are released.
void CloseRecording(SessionContext &session);
// The same, and the flags word cleared: a later start runs with no flags.
void StopRecording(SessionContext &session);

// Where command records go: the command file, or the results file when the
// session writes one file only. Null while recording is off.
std::FILE *CommandTarget(const SessionContext &session);
// Where results sections go; null while recording is off.
std::FILE *ResultsTarget(const SessionContext &session);

}  // namespace kq::recording

#endif
