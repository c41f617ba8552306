// Deadlines on the monotonic clock, the calling thread's call deadline, and
// waiting for a socket until one passes. A connection or a call given a
// deadline ends by it, however the peer spreads its bytes over time.
#pragma once

#include <cstdint>

namespace kq::rpc {

// A point on the monotonic clock; an unbounded one never passes. A plain
// value, copied freely.
class Deadline {
 public:
  Deadline() = default;
  // `seconds` from now; 0 gives an unbounded deadline.
  static Deadline After(uint32_t seconds);
  bool bounded() const { return at_ != 0; }
  bool Passed() const { return RemainingMilliseconds() == 0; }
  // What is left, in milliseconds, for poll: 0 once it has passed, -1 when
  // unbounded. Rounded up, so a wait never ends before the deadline.
  int RemainingMilliseconds() const;
  // The earlier of the two (an unbounded one is later than any other).
  Deadline Earlier(const Deadline &other) const;

 private:
  int64_t at_ = 0;  // nanoseconds of the monotonic clock; 0: unbounded
};

// While it lives, every Call of the calling thread ends by the deadline,
// whatever the handle's time-out says: a call that repeats on a new
// connection, or a server that answers a byte at a time, takes no longer
// than the deadline allows. Nested scopes keep the earliest.
class ScopedCallDeadline {
 public:
  explicit ScopedCallDeadline(const Deadline &deadline);
  ~ScopedCallDeadline();
  ScopedCallDeadline(const ScopedCallDeadline &) = delete;
  ScopedCallDeadline &operator=(const ScopedCallDeadline &) = delete;

 private:
  Deadline previous_;
};

// The calling thread's call deadline: the earliest of its live
// ScopedCallDeadline scopes, unbounded without one.
Deadline CurrentCallDeadline();

enum class SocketWait {
  kReady,     // the next read or write on the socket tells what happened
  kTimedOut,  // the deadline passed first
  kFailed,    // the wait itself failed (errno in *error)
};

// Waits until the socket is ready for `events` (poll's POLLIN, POLLOUT) or
// the deadline passes; an interrupted wait goes on. Once the deadline has
// passed it is kTimedOut, ready or not: a peer that always has bytes ready
// cannot keep a reader past it.
SocketWait AwaitSocket(int fd, short events, const Deadline &deadline, int *error);

}  // namespace kq::rpc
