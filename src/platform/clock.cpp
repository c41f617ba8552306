/*
 * Reads the wall-clock time and local time through POSIX calls, and sleeps whole seconds unless a
 * hook stored atomically in sleepHook takes over the wait.
 */
#include "platform/clock.h"

#include <time.h>
#include <atomic>
#include <cerrno>

namespace kq::platform {
namespace {

std::atomic<SleepHook> sleepHook{nullptr};

}  // namespace

TimeOfDay GetTimeOfDay() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  // Nanoseconds are truncated to microseconds, so 999999999 ns gives 999999.
  return TimeOfDay{static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec / 1000)};
}

bool LocalTime(std::time_t time, std::tm *result) {
  if (result == nullptr) return false;
  return localtime_r(&time, result) != nullptr;
}

void SleepSeconds(unsigned seconds) {
  // The hook is loaded once per call, so a concurrent SetSleepHook only affects later calls.
  if (SleepHook hook = sleepHook.load(); hook != nullptr) {
    hook(seconds);
    return;
  }
  timespec wait{static_cast<time_t>(seconds), 0};
  // Resume after a signal until the whole wait has passed.
  while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
  }
}

SleepHook SetSleepHook(SleepHook hook) {
  return sleepHook.exchange(hook);
}

}  // namespace kq::platform
