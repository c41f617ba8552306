// The loopback server playing a platform server for the session and
// administration calls: session settings that reach a server (cancel,
// signals), users, groups and roles and their registration, server settings
// and statistics, SQL and processes (also an active link's), alerts, the
// reads of several filters, escalations, active links or containers as a
// test scripts them, and the workflow debugger. Behind first contact (FirstContactServer) it
// answers those procedures in their newest layouts, in the clear and
// encrypted. It keeps every call it answered (decrypted) for the test to
// decode, and answers with the statuses and payloads the test scripts.
//
// Replies carry the request's session id, or 5151 when it carries none (4242
// for the registration calls, which have no control record).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/first_contact_server.h"

namespace kq::test {

struct ScriptedStatus {
  uint32_t type;
  int32_t number;
  std::string appended;
};

class AdminServer {
 public:
  explicit AdminServer(FirstContactServer &server);
  ~AdminServer();
  AdminServer(const AdminServer &) = delete;
  AdminServer &operator=(const AdminServer &) = delete;

  // The calls of a procedure answered so far, oldest first, decrypted.
  std::vector<ReceivedCall> Received(uint32_t procedure) const;
  // Every procedure the server answered, in order.
  std::vector<uint32_t> Procedures() const;

  // The statuses every later reply of the procedure carries.
  void SetStatuses(uint32_t procedure, std::vector<ScriptedStatus> statuses);

  // Fills the payload of the procedure's later replies. `fill` gets the
  // decoded request and the reply record, whose control record and status
  // list are set already; what it points the reply at must stay alive while
  // the server runs (the test's own storage). Args and Result are the
  // records of the procedure's newest layout.
  template <class Args, class Result>
  void Answer(uint32_t procedure, std::function<void(const Args &, Result &)> fill) {
    SetFill(procedure, [fill](const void *args, void *result) {
      fill(*static_cast<const Args *>(args), *static_cast<Result *>(result));
    });
  }

  struct State;

 private:
  void SetFill(uint32_t procedure, std::function<void(const void *, void *)> fill);
  std::shared_ptr<State> state_;
};

}  // namespace kq::test
