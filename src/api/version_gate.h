// Options a server has only from some protocol version on (a merge
// qualifier, grouping in multi-form lists, and the like): refused with 288
// before anything is sent. Before a session's first contact with the server
// its version is not known; the gate then waits until the call has built its
// control record (which connects and negotiates the version) and decides on
// the version negotiated, never on the default 20. A call that picks a form
// by the version (a password's) asks the gate for the version the same way.
#ifndef KQ_API_VERSION_GATE_H
#define KQ_API_VERSION_GATE_H

#include <cstdint>

#include "kq/session.h"

namespace kq {
struct SessionContext;
}

namespace kq::api {

// The protocol version negotiated with the session's current server (the
// server of the control record the call has built), 20 before any.
int32_t NegotiatedVersion(const SessionContext &session);

class VersionGate {
 public:
  // `text` is appended to the 288 a refused call adds.
  VersionGate(KQControlStruct *control, int32_t minimum, const char *text)
      : control_(control), minimum_(minimum), text_(text) {}

  // Where the call checks first (before its argument checks): 2 when the
  // known version is too old (288 added), else 0; an unknown version defers
  // the decision to AfterConnect.
  int BeforeChecks(KQStatusList *status);
  // After the control record is built: the deferred decision, on the
  // version negotiated with the session's current server. 0 or 2.
  int AfterConnect(const SessionContext &session, KQStatusList *status);

  // True between a BeforeChecks that found the version unknown and the
  // AfterConnect that learns it.
  bool deferred() const { return deferred_; }
  // The version decided on: known at BeforeChecks, or negotiated once
  // AfterConnect has run. Not to be read while deferred().
  int32_t version() const { return version_; }

 private:
  int Refuse(KQStatusList *status);

  KQControlStruct *control_;
  int32_t minimum_;
  const char *text_;
  bool deferred_ = false;
  int32_t version_ = 0;
};

}  // namespace kq::api

#endif
