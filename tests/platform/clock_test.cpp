#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace kq::platform {
namespace {

int64_t Microseconds(int64_t seconds, int64_t microseconds) {
  return seconds * 1000000 + microseconds;
}

int64_t RealTimeMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Microseconds(now.tv_sec, now.tv_nsec / 1000);
}

// The time of day lies between two readings of the real-time clock. time()
// reads a coarse clock that may lag it by up to a tick, so against time()
// only the second may differ by one.
TEST(Clock, TimeOfDayIsTheWallClock) {
  const int64_t before = RealTimeMicroseconds();
  const TimeOfDay now = GetTimeOfDay();
  const int64_t after = RealTimeMicroseconds();
  EXPECT_GE(now.microseconds, 0);
  EXPECT_LT(now.microseconds, 1000000);
  EXPECT_GE(Microseconds(now.seconds, now.microseconds), before);
  EXPECT_LE(Microseconds(now.seconds, now.microseconds), after);
  const std::time_t coarse = std::time(nullptr);
  EXPECT_LE(std::llabs(now.seconds - static_cast<int64_t>(coarse)), 1);
}

TEST(Clock, LocalTimeFollowsTheTimeZone) {
  const char *saved = std::getenv("TZ");
  std::string savedValue = saved != nullptr ? saved : "";
  struct Case {
    const char *zone;
    std::time_t time;
    int year, month, day, hour, minute, second, daylight;
  } cases[] = {
      {"UTC0", 0, 1970, 1, 1, 0, 0, 0, 0},
      {"JST-9", 0, 1970, 1, 1, 9, 0, 0, 0},
      {"EST5EDT,M3.2.0,M11.1.0", 1700000000, 2023, 11, 14, 17, 13, 20, 0},
      {"EST5EDT,M3.2.0,M11.1.0", 1690000000, 2023, 7, 22, 0, 26, 40, 1},
      {"UTC0", -1, 1969, 12, 31, 23, 59, 59, 0},
      {"UTC0", 2147483647, 2038, 1, 19, 3, 14, 7, 0},
  };
  for (const Case &c : cases) {
    setenv("TZ", c.zone, 1);
    tzset();
    std::tm local{};
    ASSERT_TRUE(LocalTime(c.time, &local)) << c.zone << " " << c.time;
    EXPECT_EQ(local.tm_year + 1900, c.year);
    EXPECT_EQ(local.tm_mon + 1, c.month);
    EXPECT_EQ(local.tm_mday, c.day);
    EXPECT_EQ(local.tm_hour, c.hour);
    EXPECT_EQ(local.tm_min, c.minute);
    EXPECT_EQ(local.tm_sec, c.second);
    EXPECT_EQ(local.tm_isdst, c.daylight);
  }
  EXPECT_FALSE(LocalTime(0, nullptr));
  if (saved != nullptr) {
    setenv("TZ", savedValue.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

unsigned sleptFor = 0;
int sleeps = 0;
void CountSleep(unsigned seconds) {
  sleptFor += seconds;
  ++sleeps;
}

TEST(Clock, SleepCanBeReplaced) {
  sleptFor = 0;  // counted afresh in every run of the test
  sleeps = 0;
  EXPECT_EQ(SetSleepHook(&CountSleep), nullptr);
  SleepSeconds(2);
  SleepSeconds(1);
  EXPECT_EQ(sleeps, 2);
  EXPECT_EQ(sleptFor, 3u);
  EXPECT_EQ(SetSleepHook(nullptr), &CountSleep);
  SleepSeconds(0);  // the real sleep returns at once
  EXPECT_EQ(sleeps, 2);
}

}  // namespace
}  // namespace kq::platform
