// The call's sense of time, and the one place where the door waits.
//
// Everything that depends on the time reads it from a Clock, and every wait
// for input blocks in Clock::Poll, so tests can move time by hand. The date
// and time of day (the date a visit is saved under, the winner's line) come
// from Now(); how long the call has lasted (time limit, inactivity, the
// minutes shown, every wait) from MonotonicMs(), which a step of the wall
// clock or a daylight-saving change never moves.
#pragma once

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace door {

struct LocalTime {
  int year = 1980, month = 1, day = 1;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() = 0;
  // Milliseconds on a clock that never steps; only differences mean
  // anything. The default reads Now() as a count that never goes back,
  // which is right for a clock whose time only ever moves on.
  virtual int64_t MonotonicMs();
  // poll(2) on the given descriptors for at most timeoutMs (-1: no limit).
  // Returns what poll returns; a fake clock may move its time instead of
  // sleeping.
  virtual int Poll(struct pollfd* fds, std::size_t count, int timeoutMs) = 0;
};

// Local time from the system, waits in poll(2).
Clock& SystemClock();

// "MM-DD-YYYY" and "HH:MM:SS" (24-hour clock).
std::string DateText(const LocalTime& t);
std::string TimeText(const LocalTime& t);

// Timer ticks since local midnight (18.2 a second) and clock seconds
// (ticks / 18); a day has 87391 clock seconds.
constexpr int32_t kClockSecondsPerDay = 87391;
int32_t TicksSinceMidnight(const LocalTime& t);
int32_t ClockSeconds(const LocalTime& t);

}  // namespace door
