// What the wire filters need of the calling thread's current session: its
// character sets, its two conversion-suspension counts and the protocol
// version of its current server. The session core owns one view per session
// and installs the lookup that finds the thread's current one; tests install
// their own. Filters reach the session through this view alone.
#pragma once

#include <cstdint>

namespace kq::wire {

struct WireSessionView {
  // Character-set codes of the character-set table (65 = UTF-8), set for
  // every call by the control-record builder.
  int clientCharSet = 0;
  int serverCharSet = 0;
  // While not zero, fixed character arrays, strings and bounded strings are
  // coded without conversion.
  uint8_t textSuspension = 0;
  // While not zero, counted byte texts and character vectors are coded
  // without conversion.
  uint8_t byteSuspension = 0;
  // The negotiated protocol version of the session's current server record,
  // read on each call; null means the session has no current server and
  // counts as version 20 (where every server record starts).
  int (*serverRpcVersion)(const WireSessionView *view) = nullptr;
};

// Returns the calling thread's current session view, or null when the
// thread has none.
using WireSessionLookup = WireSessionView *(*)();

// Installs the lookup (null restores "no session anywhere") and returns the
// one it replaces. Safe to call from any thread.
WireSessionLookup SetWireSessionLookup(WireSessionLookup lookup);

// The calling thread's current session view, or null.
WireSessionView *CurrentWireSession();

// Holds a view's text (or byte) suspension count at a value for one piece of
// work and puts the saved value back when it ends.
class ScopedTextCount {
 public:
  ScopedTextCount(WireSessionView *view, uint8_t value)
      : view_(view), saved_(view->textSuspension) {
    view->textSuspension = value;
  }
  ~ScopedTextCount() { view_->textSuspension = saved_; }
  ScopedTextCount(const ScopedTextCount &) = delete;
  ScopedTextCount &operator=(const ScopedTextCount &) = delete;

 private:
  WireSessionView *view_;
  uint8_t saved_;
};

}  // namespace kq::wire
