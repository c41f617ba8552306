// What the stubs need from the call engine above them: the reply record of
// a stub in the session of the running call, and the RPC call of the running
// attempt (refused, encrypted or plain as the connection's login asks). The
// engine hands both down in this table, assembled where the subsystems meet
// (src/api/seams/library_seams.cpp), so the stubs name no part of the engine.
// The table is constant for the life of the process.
#ifndef KQ_STUBS_STUB_SEAMS_H
#define KQ_STUBS_STUB_SEAMS_H

#include <rpc/rpc.h>

#include <cstdint>

namespace kq {

// Results of the attempt's RPC call.
inline constexpr int kCallDone = 0;
// The call failed (the handle keeps the RPC error), or its encrypted reply
// did not decrypt or decode.
inline constexpr int kCallFailed = 1;
inline constexpr int kCallRefused = 2;  // nothing sent

struct StubSeams {
  // The buffer of `slot` in the session of the calling thread's call,
  // allocated with `size` bytes (not cleared) when the slot is still empty;
  // the session's table gets `count` slots and a margin on first use. Null
  // without a session, for a slot outside the table or when memory runs out.
  void *(*replyRecord)(int32_t size, int32_t slot, uint32_t count);
  // Calls the procedure on the handle with the filters and records, for the
  // calling thread's current attempt. Returns kCallDone, kCallFailed or
  // kCallRefused; never releases what a failed call left in the result.
  int (*callProcedure)(CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter,
                       void *arguments, xdrproc_t resultFilter, void *result);
};

// The table the library is built with.
extern const StubSeams kLibraryStubSeams;

}  // namespace kq

#endif
