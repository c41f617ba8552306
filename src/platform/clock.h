// Time of day, local time and a replaceable sleep.
#ifndef KQ_PLATFORM_CLOCK_H
#define KQ_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>

namespace kq::platform {

struct TimeOfDay {
  int64_t seconds;       // since 1970, UTC
  int32_t microseconds;  // 0 to 999999
};

// The current wall-clock time.
TimeOfDay GetTimeOfDay();
// Breaks `time` into local time in `*result`. Returns false when the value
// cannot be represented.
bool LocalTime(std::time_t time, std::tm *result);

// Sleeps for `seconds` (through the hook when one is installed).
void SleepSeconds(unsigned seconds);
// Installs a replacement for SleepSeconds (tests use it to count waits
// instead of waiting); null restores the real sleep. Returns the previous
// hook. Safe to call from any thread.
using SleepHook = void (*)(unsigned seconds);
SleepHook SetSleepHook(SleepHook hook);

}  // namespace kq::platform

#endif
