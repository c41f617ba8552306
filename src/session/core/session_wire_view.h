// Connects the wire filters to the calling thread's current session: the
// filters see a session only through its WireSessionView.
#ifndef KQ_SESSION_SESSION_WIRE_VIEW_H
#define KQ_SESSION_SESSION_WIRE_VIEW_H

#include <cstdint>

#include "wire/wire_session_view.h"

namespace kq {

struct SessionContext;

// Holds a session's conversion of counted bytes suspended (count 1) while it
// lives, for records whose bytes are ciphertext; puts the count back after.
class SuspendByteConversion {
 public:
  explicit SuspendByteConversion(wire::WireSessionView &view)
      : view_(view), saved_(view.byteSuspension) {
    view_.byteSuspension = 1;
  }
  ~SuspendByteConversion() { view_.byteSuspension = saved_; }
  SuspendByteConversion(const SuspendByteConversion &) = delete;
  SuspendByteConversion &operator=(const SuspendByteConversion &) = delete;

 private:
  wire::WireSessionView &view_;
  uint8_t saved_;
};

// Prepares a new session's view (the version of its current server record).
void InitSessionWireView(SessionContext *session);

// Makes the filters find the thread's current session. Called once when the
// library is loaded; tests that install a view of their own put this back.
void InstallSessionWireLookup();

}  // namespace kq

#endif
