/*
 * Keeps deadlines as nanoseconds on the monotonic clock, with 0 meaning unbounded, and turns them
 * into poll time-outs. AwaitSocket polls until the socket is ready or the deadline passes, and
 * retries when interrupted. Each thread keeps one call deadline. ScopedCallDeadline saves it,
 * narrows it to the earlier of the two, and restores it on destruction, so scopes must end in
 * reverse order of creation.
 */
#include "platform/deadline.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace kq::rpc {
namespace {

// Default-constructed, so a thread with no live scope has an unbounded deadline.
thread_local Deadline call_deadline;

int64_t MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

Deadline Deadline::After(uint32_t seconds) {
  Deadline deadline;
  if (seconds != 0)
    deadline.at_ = MonotonicNanoseconds() + static_cast<int64_t>(seconds) * 1000000000;
  return deadline;
}

int Deadline::RemainingMilliseconds() const {
  if (at_ == 0) return -1;
  const int64_t left = at_ - MonotonicNanoseconds();
  if (left <= 0) return 0;
  // Rounded up, so 1 nanosecond left waits 1 millisecond; the cap keeps very distant deadlines
  // within int.
  return static_cast<int>(std::min<int64_t>((left + 999999) / 1000000, INT_MAX));
}

Deadline Deadline::Earlier(const Deadline &other) const {
  if (at_ == 0) return other;
  if (other.at_ == 0) return *this;
  // On a tie this deadline is kept.
  return at_ <= other.at_ ? *this : other;
}

SocketWait AwaitSocket(int fd, short events, const Deadline &deadline, int *error) {
  for (;;) {
    if (deadline.Passed()) return SocketWait::kTimedOut;
    pollfd entry{fd, events, 0};
    const int ready = poll(&entry, 1, deadline.RemainingMilliseconds());
    if (ready > 0) return SocketWait::kReady;
    if (ready == 0) return SocketWait::kTimedOut;
    // EINTR loops back, so the remaining time is measured again before the next poll.
    if (errno != EINTR) {
      *error = errno;
      return SocketWait::kFailed;
    }
  }
}

ScopedCallDeadline::ScopedCallDeadline(const Deadline &deadline) : previous_(call_deadline) {
  call_deadline = deadline.Earlier(previous_);
}

ScopedCallDeadline::~ScopedCallDeadline() {
  call_deadline = previous_;
}

Deadline CurrentCallDeadline() {
  return call_deadline;
}

}  // namespace kq::rpc
