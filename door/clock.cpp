#include "door/clock.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "door/ticks.h"

namespace door {

namespace {

class RealClock : public Clock {
 public:
  // The door asks for the time before every piece of output: the coarse
  // clock (a few milliseconds of resolution, far finer than the door's
  // ticks) is read, and the local time is worked out once for each second,
  // only the milliseconds changing within it.
  LocalTime Now() override {
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME_COARSE, &ts);
    if (ts.tv_sec != cachedSecond_) {
      struct tm tm {};
      time_t secs = ts.tv_sec;
      localtime_r(&secs, &tm);
      cached_.year = tm.tm_year + 1900;
      cached_.month = tm.tm_mon + 1;
      cached_.day = tm.tm_mday;
      cached_.hour = tm.tm_hour;
      cached_.minute = tm.tm_min;
      cached_.second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second stays in its minute
      cachedSecond_ = ts.tv_sec;
    }
    LocalTime t = cached_;
    t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
    return t;
  }
  int64_t MonotonicMs() override {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
  }
  int Poll(struct pollfd* fds, std::size_t count, int timeoutMs) override {
    return ::poll(fds, count, timeoutMs);
  }

 private:
  time_t cachedSecond_ = -1;
  LocalTime cached_;
};

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int year, int month, int day) {
  int64_t y = month <= 2 ? year - 1 : year;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

int64_t Clock::MonotonicMs() {
  LocalTime t = Now();
  return DaysFromCivil(t.year, t.month, t.day) * kMsPerDay + MsSinceMidnight(t);
}

Clock& SystemClock() {
  static RealClock clock;
  return clock;
}

std::string DateText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", t.month, t.day, t.year);
  return buf;
}

std::string TimeText(const LocalTime& t) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

int64_t MsSinceMidnight(const LocalTime& t) {
  return ((int64_t{t.hour} * 60 + t.minute) * 60 + t.second) * 1000 + t.millisecond;
}

int32_t TicksSinceMidnight(const LocalTime& t) {
  return static_cast<int32_t>(MsSinceMidnight(t) * kTicksPerDay / kMsPerDay);
}

int32_t ClockSeconds(const LocalTime& t) { return TicksSinceMidnight(t) / 18; }

namespace {

// The first millisecond of the day at which the tick count reaches `ticks`.
int64_t MsOfTick(int64_t ticks) { return (ticks * kMsPerDay + kTicksPerDay - 1) / kTicksPerDay; }

int ClampWait(int64_t ms) {
  if (ms < 1) return 1;
  if (ms > 60000) return 60000;
  return static_cast<int>(ms);
}

}  // namespace

int64_t TicksAt(int64_t ms) { return ms * kTicksPerDay / kMsPerDay; }

int32_t ClockSecondsAt(int64_t ms) { return static_cast<int32_t>(TicksAt(ms) / 18); }

int MsUntilClockSecond(int64_t nowMs, int64_t target) { return ClampWait(MsOfTick(target * 18) - nowMs); }

int MsUntilTicks(int64_t nowMs, int64_t ticksFromNow) {
  return ClampWait(MsOfTick(TicksAt(nowMs) + ticksFromNow) - nowMs);
}

int32_t ClockSecondsSince(int32_t start, int32_t now) {
  int32_t d = now - start;
  if (d < 0) d += kClockSecondsPerDay;
  return d;
}

}  // namespace door
