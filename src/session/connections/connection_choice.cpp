/*
 * Maps a call's queue, and the fixed program of the session or server, to one of three connection
 * indexes. It also names the program a new handle on an index uses; index 0 always carries the
 * administration program.
 */
#include "session/connections/connection_choice.h"

#include "session/connections/server_records.h"
#include "session/core/session_context.h"

namespace kq {

int ChooseConnection(KQControlStruct *control, uint32_t fixedProgram, const ServerRecord *server,
                     Queue queue, ProgramKind kind, uint8_t *unknownVersion) {
  // A session fixed program decides every queue but the admin queue: it gives 1, unless it is the
  // administration program itself, which gives 0. The admin queue falls through to the server's
  // check and then to 0.
  if (fixedProgram != 0 && queue != Queue::kAdmin) return fixedProgram != kAdminProgram ? 1 : 0;
  if (server != nullptr) {
    const int32_t serverProgram = server->fixedProgram.load();
    if (serverProgram != 0) {
      if (queue == Queue::kAdmin) return 0;
      return static_cast<uint32_t>(serverProgram) != kAdminProgram ? 1 : 0;
    }
  }
  if (queue == Queue::kAdmin) return 0;
  if (queue == Queue::kFast) return 1;
  // The list queue shares connection 1 once the server is known to speak
  // protocol 7 or later.
  uint8_t known = 0;
  const int32_t version = GetServerVersion(control, kind, &known);
  // With a known version, the second program kind always shares connection 1, while the first
  // needs a version of at least kOldestProtocolVersion. An unknown version gives 2 and raises the
  // caller's flag.
  if (known) return kind == ProgramKind::kSecond || version >= kOldestProtocolVersion ? 1 : 2;
  if (unknownVersion != nullptr) *unknownVersion = 1;
  return 2;
}

uint32_t ProgramForConnection(const SessionContext &session, const ServerRecord &server,
                              int index) {
  if (index == 0) return kAdminProgram;
  // A fixed program of 0 keeps its switch but names no program.
  if (session.fixedProgram != 0) return session.fixedProgram;
  const int32_t serverProgram = server.fixedProgram.load();
  if (serverProgram != 0) return static_cast<uint32_t>(serverProgram);
  return index == 1 ? kFastProgram : kListProgram;
}

}  // namespace kq
