// What the wire filters need of the calling thread's current session: its
// character sets and the protocol version of its current server. The
// session core owns one view per session and installs the lookup that finds
// the thread's current one; tests install their own. Filters reach the
// session through this view alone.
//
// Beside it, the calling thread's two conversion-suspension counts: a call
// pauses conversion for its own coding, on its own thread. They belong to
// the thread, so a pause one call of a session makes never reaches the
// coding (or the release) another thread of the session is doing.
#pragma once

#include <cstdint>

namespace kq::wire {

struct WireSessionView {
  // Character-set codes of the character-set table (65 = UTF-8), set for
  // every call by the control-record builder.
  int clientCharSet = 0;
  int serverCharSet = 0;
  // The negotiated protocol version of the session's current server record,
  // read on each call; null means the session has no current server and
  // counts as version 20 (where every server record starts).
  int (*serverRpcVersion)(const WireSessionView *view) = nullptr;
};

// Returns the calling thread's current session view, or null when the
// thread has none. Its answer for a thread may change only when a lookup is
// installed, or when the thread's current session changes and the session
// core says so (ForgetThreadWireSession): the filters ask dozens of times
// per call, so the thread keeps the answer until then.
using WireSessionLookup = WireSessionView *(*)();

// Installs the lookup (null restores "no session anywhere") and returns the
// one it replaces; every thread asks it again. Safe to call from any thread.
WireSessionLookup SetWireSessionLookup(WireSessionLookup lookup);

// The calling thread's current session view, or null.
WireSessionView *CurrentWireSession();

// The calling thread's current session changed: its next CurrentWireSession
// asks the lookup again.
void ForgetThreadWireSession();

// Local decoding of bytes a server sent earlier (an entry block), on a thread
// that may have no session. While it lives on a thread whose
// CurrentWireSession is null, CurrentWireSession answers a view of its own:
// texts pass as they are (both sets UTF-8) and the server counts as version
// 20. On a thread with a session it changes nothing. It stays on the thread
// that made it.
class SessionlessCoding {
 public:
  SessionlessCoding();
  ~SessionlessCoding();
  SessionlessCoding(const SessionlessCoding &) = delete;
  SessionlessCoding &operator=(const SessionlessCoding &) = delete;

 private:
  WireSessionView view_;
  bool installed_ = false;
};

// The calling thread's conversion-suspension counts.
struct ConversionSuspension {
  // While not zero, fixed character arrays, strings and bounded strings are
  // coded without conversion.
  uint8_t text = 0;
  // While not zero, counted byte texts and character vectors are coded
  // without conversion.
  uint8_t bytes = 0;
};
ConversionSuspension &ThreadConversionSuspension();

// Holds the thread's text (or byte) suspension count at a value for one
// piece of work and puts the saved value back when it ends.
class ScopedTextCount {
 public:
  explicit ScopedTextCount(uint8_t value)
      : count_(ThreadConversionSuspension().text), saved_(count_) {
    count_ = value;
  }
  ~ScopedTextCount() { count_ = saved_; }
  ScopedTextCount(const ScopedTextCount &) = delete;
  ScopedTextCount &operator=(const ScopedTextCount &) = delete;

 private:
  uint8_t &count_;
  uint8_t saved_;
};

class ScopedByteCount {
 public:
  explicit ScopedByteCount(uint8_t value)
      : count_(ThreadConversionSuspension().bytes), saved_(count_) {
    count_ = value;
  }
  ~ScopedByteCount() { count_ = saved_; }
  ScopedByteCount(const ScopedByteCount &) = delete;
  ScopedByteCount &operator=(const ScopedByteCount &) = delete;

 private:
  uint8_t &count_;
  uint8_t saved_;
};

}  // namespace kq::wire
