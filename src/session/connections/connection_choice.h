// Which of a server's three connections a call uses, and on which program.
#ifndef KQ_SESSION_CONNECTION_CHOICE_H
#define KQ_SESSION_CONNECTION_CHOICE_H

#include <cstdint>

#include "kq/session.h"
#include "session/connections/queue.h"

namespace kq {

struct ServerRecord;
struct SessionContext;

// The connection index (0, 1 or 2) of a call on a queue. fixedProgram is the
// session's fixed program (0 for none); server may be null. *unknownVersion
// (may be null) becomes 1 when the answer rests on a version not yet known.
int ChooseConnection(KQControlStruct *control, uint32_t fixedProgram, const ServerRecord *server,
                     Queue queue, ProgramKind kind, uint8_t *unknownVersion);

// The program a call on a connection index uses when it creates the handle:
// the administration program for 0; for 1 and 2 the session's fixed program
// when it is not 0 (a fixed program of 0 counts as none, whatever its
// switch), else the server's, else the fast or list program.
uint32_t ProgramForConnection(const SessionContext &session, const ServerRecord &server, int index);

}  // namespace kq

#endif
