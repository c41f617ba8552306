// The one RPC call every stub makes: refused when the request is larger
// than the server accepts, sent in the encrypted envelope when the login of
// the connection asks for it, plain otherwise.
#ifndef KQ_SESSION_CALL_PROCEDURE_H
#define KQ_SESSION_CALL_PROCEDURE_H

#include <rpc/rpc.h>

#include <cstdint>

namespace kq {

struct ServerRecord;

// Results of CallProcedure.
inline constexpr int kCallDone = 0;
// The call failed (the handle keeps the RPC error), or its encrypted reply
// did not decrypt or decode.
inline constexpr int kCallFailed = 1;
inline constexpr int kCallRefused = 2;  // nothing sent

// Names the server the calling thread's call goes to while the call engine
// runs a stub (the stubs know only the handle). Restores the previous one.
class ScopedCallServer {
 public:
  explicit ScopedCallServer(ServerRecord *server);
  ~ScopedCallServer();
  ScopedCallServer(const ScopedCallServer &) = delete;
  ScopedCallServer &operator=(const ScopedCallServer &) = delete;

 private:
  ServerRecord *previous_;
};

// The server named by the innermost ScopedCallServer of the thread, or null.
ServerRecord *CurrentCallServer();

// Calls procedure on the handle with the filters and records, in the
// calling thread's current session. Returns kCallDone, kCallFailed or
// kCallRefused. Never releases what a failed call left in the result.
int CallProcedure(CLIENT *client, uint32_t procedure, xdrproc_t argumentFilter, void *arguments,
                  xdrproc_t resultFilter, void *result);

}  // namespace kq

#endif
