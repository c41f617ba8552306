// A client handle on a connected stream socket, with operations of its own:
// its calls are made by CallOnStream, each ended by one deadline (the
// handle's time-out, else the one the call gives, and never after the
// thread's call deadline). Every handle the runtime makes is one, so
// clnt_call, clnt_control, clnt_geterr and clnt_destroy reach these
// operations, and a call reads its settings from the handle without the
// locks (and signal-mask changes) of the runtime's own handles.
//
// Controls: CLSET_TIMEOUT/CLGET_TIMEOUT (the handle's time-out, {0, 0}
// none), CLGET_FD, CLSET_FD_CLOSE/CLSET_FD_NCLOSE, CLGET_PROG, CLGET_VERS
// and CLSET_VERS; others are refused. Thread rules: one thread at a time per
// handle.
#pragma once

#include <rpc/rpc.h>

#include <cstdint>

namespace kq::rpc {

// A handle for the program and version on the socket, which it closes when
// destroyed (clnt_destroy). Null when memory runs out; the socket is left
// open then.
CLIENT *CreateStreamClient(int fd, uint32_t program, uint32_t version);

}  // namespace kq::rpc
