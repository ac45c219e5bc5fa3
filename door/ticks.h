// Conversions between the wall clock and the PC timer's ticks and clock
// seconds, for the door's waits.
#pragma once

#include <cstdint>

#include "door/clock.h"

namespace door {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kTicksPerDay = 1573040;

int64_t MsSinceMidnight(const LocalTime& t);

// Milliseconds from `now` until the clock-seconds count first reaches
// `target` (a value of the same day; past the day's end: until midnight).
// At least 1.
int MsUntilClockSecond(const LocalTime& now, int64_t target);

// Milliseconds from `now` until the tick count has moved on by `ticks`.
int MsUntilTicks(const LocalTime& now, int64_t ticksFromNow);

// Clock seconds from `start` to `now`, corrected once for a midnight
// between them.
int32_t ClockSecondsSince(int32_t start, int32_t now);

}  // namespace door
