#include "recording/recording_files.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/private_file.h"
#include "recording/recording_flags.h"
#include "session/core/session_context.h"

namespace kq::recording {
namespace {

constexpr char kDefaultCommandFile[] = "kqapicmd.log";
constexpr char kDefaultResultsFile[] = "kqapires.log";

// The files hold entry data, SQL texts and definitions: readable and
// writable by their owner only, never written through a symbolic link or
// into another user's file. Every write goes to the end of the file.
std::FILE *OpenForAppending(const char *name, bool buffered) {
  std::FILE *file = platform::OpenPrivateFile(name, false);
  if (file == nullptr) return nullptr;
  if (!buffered) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

void CloseFile(std::FILE *&file, char *&name) {
  if (file != nullptr) std::fclose(file);
  file = nullptr;
  std::free(name);
  name = nullptr;
}

// Opens `name` (or the default) into the session's file and keeps a copy of
// the name. Returns false, with nothing kept and the reason in `failure`,
// when either fails.
bool OpenRecordingFile(const char *name, const char *fallback, bool buffered, std::FILE *&file,
                       char *&keptName, OpenFailure &failure) {
  const char *chosen = name != nullptr ? name : fallback;
  keptName = strdup(chosen);
  if (keptName != nullptr) file = OpenForAppending(chosen, buffered);
  if (file != nullptr) return true;
  failure.error = keptName != nullptr ? errno : ENOMEM;
  failure.name = chosen;
  std::free(keptName);
  keptName = nullptr;
  return false;
}

}  // namespace

int OpenRecording(SessionContext &session, const char *commandFile, const char *resultsFile) {
  OpenFailure failure;
  return OpenRecording(session, commandFile, resultsFile, failure);
}

int OpenRecording(SessionContext &session, const char *commandFile, const char *resultsFile,
                  OpenFailure &failure) {
  const bool buffered = (session.recordingFlags & APILOG_BUFFERED) != 0;
  const bool singleFile = (session.recordingFlags & APILOG_SINGLE_FILE) != 0;
  bool opened = true;
  if (session.commandFile == nullptr && !singleFile)
    opened = OpenRecordingFile(commandFile, kDefaultCommandFile, buffered, session.commandFile,
                               session.commandFileName, failure);
  if (opened && session.resultsFile == nullptr)
    opened = OpenRecordingFile(resultsFile, kDefaultResultsFile, buffered, session.resultsFile,
                               session.resultsFileName, failure);
  if (!opened) {
    CloseRecording(session);
    return KQ_MESSAGE_ERROR;
  }
  session.recordingOn = true;
  return 0;
}

void CloseRecording(SessionContext &session) {
  session.recordingOn = false;
  CloseFile(session.commandFile, session.commandFileName);
  CloseFile(session.resultsFile, session.resultsFileName);
}

void StopRecording(SessionContext &session) {
  CloseRecording(session);
  session.recordingFlags = 0;
}

std::FILE *CommandTarget(const SessionContext &session) {
  if (!session.recordingOn) return nullptr;
  return (session.recordingFlags & APILOG_SINGLE_FILE) != 0 ? session.resultsFile
                                                            : session.commandFile;
}

std::FILE *ResultsTarget(const SessionContext &session) {
  return session.recordingOn ? session.resultsFile : nullptr;
}

}  // namespace kq::recording
