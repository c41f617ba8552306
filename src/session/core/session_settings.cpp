/*
 * Reads the environment settings a session keeps for its life into its context.
 * ReadSessionSettings may start recording, then sets the reply chunk size, a fixed program, a TCP
 * port, the transport kind, the encryption requirement and the profile language. Each falls back
 * to a default when unset or out of range, and a refused program or port adds a warning while the
 * call goes on. ReadApiTimeouts and ReadOverlayGroups fill their fields from two further
 * variables. A counter shared by all sessions of the process numbers the recording files.
 */
#include "session/core/session_settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/environment_names.h"
#include "platform/message_numbers.h"
#include "platform/profile.h"
#include "platform/setting.h"
#include "platform/text.h"
#include "session/core/global_locks.h"
#include "session/core/session_context.h"
#include "session/core/session_seams.h"
#include "session/core/session_texts.h"
#include "session/status/message_catalog.h"
#include "session/status/status_list.h"

namespace kq {
namespace {

constexpr char kSettingSeparators[] = ":;";
constexpr char kTransportKind[] = "circuit_n";
constexpr std::size_t kRecordingFileNameSize = 64;

// Guarded by process lock 3.
uint32_t recordingFileCounter = 0;

constexpr platform::Setting kRequireEncryption{"RequireEncryption", "KQREQUIRE_ENCRYPTION", "0"};

// The value of a setting under its catalogue name when the catalogue has
// one, else under its built-in name; NULL when unset.
const char *SettingValue(const platform::EnvironmentName &name) {
  // CopySessionCatalogText returns null, with the buffer empty, outside a session or when there is
  // no such text; the built-in name is then used.
  char variable[kMessageTextSize];
  if (CopySessionCatalogText(platform::kEnvironmentNameSet, name.catalogNumber, variable) ==
      nullptr)
    std::snprintf(variable, sizeof variable, "%s", name.builtIn);
  return std::getenv(variable);
}

// Programs a session may be fixed to.
bool IsAcceptedProgram(uint32_t program) {
  return program == 0 || program == 390600 || program == 390603 ||
         (program >= 390619 && program <= 390669) || (program >= 390680 && program <= 390694);
}

constexpr int32_t kLargestPort = 65535;

void CopyGroup(char *group, std::string_view text) {
  // Copied by length because the view points into the environment text and carries no terminator;
  // at most kOverlayGroupSize - 1 bytes are kept so the terminator always fits.
  std::size_t length = text.size() < kOverlayGroupSize - 1 ? text.size() : kOverlayGroupSize - 1;
  std::memcpy(group, text.data(), length);
  group[length] = '\0';
}

void StartRecordingIfAsked(SessionContext &session, const char *commandFile,
                           const char *resultsFile) {
  // An unset or empty variable keeps the recordingFlags the session already holds.
  const char *flags = SettingValue(platform::kApiLoggingVariable);
  if (flags != nullptr && flags[0] != '\0')
    session.recordingFlags = static_cast<uint32_t>(platform::TextToLong(flags));
  if (session.recordingFlags == 0) {
    session.recordingOn = false;
    return;
  }
  uint32_t sequence;
  {
    platform::LockGuard hold(GetProcessLock(ProcessLock::kRecordingFileCounter));
    sequence = recordingFileCounter++;
  }
  // The result is not looked at: a file that cannot be opened leaves
  // recording off and the session goes on.
  const SessionSeams &seams = CurrentSessionSeams();
  // Names the caller gives win but still take a sequence number. Sequence 0 uses the default
  // files, and later ones use numbered files so sessions do not share them: sequence 2 gives
  // kqapicmd_2.log and kqapires_2.log.
  if (commandFile != nullptr || resultsFile != nullptr) {
    seams.startRecording(session, commandFile, resultsFile);
  } else if (sequence == 0) {
    seams.startRecording(session, nullptr, nullptr);
  } else {
    char commandName[kRecordingFileNameSize];
    char resultsName[kRecordingFileNameSize];
    std::snprintf(commandName, sizeof commandName, "kqapicmd_%u.log", sequence);
    std::snprintf(resultsName, sizeof resultsName, "kqapires_%u.log", sequence);
    seams.startRecording(session, commandName, resultsName);
  }
}

}  // namespace

// Defaults go in first, so a missing variable, too few tokens or a value not above 0 leaves that
// position at its default; tokens past the third are ignored.
void ReadApiTimeouts(SessionContext &session) {
  int32_t *timeouts[] = {&session.normalTimeout, &session.longTimeout, &session.extraLongTimeout};
  session.normalTimeout = kDefaultNormalTimeout;
  session.longTimeout = kDefaultLongTimeout;
  session.extraLongTimeout = kDefaultExtraLongTimeout;
  const char *cursor = std::getenv("KQAPITIMEOUTS");
  std::string_view token;
  for (int32_t *timeout : timeouts) {
    if (!platform::NextToken(&cursor, kSettingSeparators, &token)) break;
    int32_t seconds = platform::TextToLong(token);
    if (seconds > 0) *timeout = seconds;
  }
}

// Only the first separator splits: "a:b;c" gives "a" and "b", and a text without a separator fills
// only the first group.
void ReadOverlayGroups(SessionContext &session) {
  session.overlayGroup1[0] = '\0';
  session.overlayGroup2[0] = '\0';
  const char *text = std::getenv("KQOVERLAYGROUPS");
  if (text == nullptr) return;
  std::size_t first = std::strcspn(text, kSettingSeparators);
  CopyGroup(session.overlayGroup1, std::string_view(text, first));
  if (text[first] == '\0') return;
  const char *second = text + first + 1;
  CopyGroup(session.overlayGroup2,
            std::string_view(second, std::strcspn(second, kSettingSeparators)));
}

int ReadSessionSettings(KQControlStruct *control, const char *commandFile, const char *resultsFile,
                        KQStatusList *status) {
  // Without a status list the session is left untouched; the list is emptied so that the returned
  // type reflects only what is added here.
  if (status == nullptr) return KQ_RETURN_NO_STATUS_LIST;
  EmptyStatusList(status);
  SessionContext *session = GetSessionContext(control, status);
  if (session == nullptr) return KQ_MESSAGE_FATAL;

  StartRecordingIfAsked(*session, commandFile, resultsFile);

  // Values outside the bounds keep the default: 2048 is ignored, 65536 is used.
  session->responseChunkSize = kDefaultResponseChunkSize;
  if (const char *size = SettingValue(platform::kResponseSizeVariable)) {
    int32_t chunk = platform::TextToLong(size);
    if (chunk >= kSmallestResponseChunkSize && chunk <= kLargestResponseChunkSize)
      session->responseChunkSize = chunk;
  }

  session->fixedProgram = 0;
  if (const char *programText = SettingValue(platform::kRpcProgramVariable)) {
    auto program = static_cast<uint32_t>(platform::TextToLong(programText));
    if (IsAcceptedProgram(program)) {
      session->fixedProgram = program;
      session->programFixed = 1;
    } else {
      AddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_RPC_PROGRAM_REFUSED, programText);
    }
  }

  // A port outside the range of TCP ports would be cut to another port:
  // refuse it as a refused program is refused.
  session->tcpPort = 0;
  // 0 is accepted, and the call engine then uses the server's own port; 70000 or -1 leaves 0 and
  // adds the warning.
  if (const char *portText = SettingValue(platform::kTcpPortVariable)) {
    int32_t port = platform::TextToLong(portText);
    if (port >= 0 && port <= kLargestPort)
      session->tcpPort = port;
    else
      AddStatus(status, KQ_MESSAGE_WARNING, KQ_WARN_RPC_PROGRAM_REFUSED, portText);
  }

  std::snprintf(session->transportKind, sizeof session->transportKind, "%s", kTransportKind);
  session->requireEncryption = platform::SettingIsOn(kRequireEncryption);
  // The user's language, the locale of control records that name none: read
  // once, as the session's other settings are.
  platform::ProfileLanguage("", session->profileLanguage, sizeof session->profileLanguage);
  return FirstStatusType(status);
}

// Takes the same lock as the increment, so a reset cannot interleave with a session taking its
// number; the next recording session then uses the default files again.
void ResetRecordingFileCounter() {
  platform::LockGuard hold(GetProcessLock(ProcessLock::kRecordingFileCounter));
  recordingFileCounter = 0;
}

}  // namespace kq
