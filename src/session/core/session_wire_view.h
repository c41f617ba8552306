// Connects the wire filters to the calling thread's current session: the
// filters see a session only through its WireSessionView.
#ifndef KQ_SESSION_SESSION_WIRE_VIEW_H
#define KQ_SESSION_SESSION_WIRE_VIEW_H

#include <cstdint>

#include "wire/wire_session_view.h"

namespace kq {

struct SessionContext;

// Holds the calling thread's conversion of counted bytes suspended (count
// 1) while it lives, for records whose bytes are ciphertext; puts the count
// back after.
class SuspendByteConversion {
 public:
  SuspendByteConversion() : held_(1) {}

 private:
  wire::ScopedByteCount held_;
};

// Makes the filters find the thread's current session. Called once when the
// library is loaded; tests that install a view of their own put this back.
void InstallSessionWireLookup();

}  // namespace kq

#endif
