// Conversions between the wall clock and the PC timer's ticks and clock
// seconds, for the door's waits.
#pragma once

#include <cstdint>

#include "door/clock.h"

namespace door {

constexpr int64_t kMsPerDay = 86400000;
constexpr int64_t kTicksPerDay = 1573040;

int64_t MsSinceMidnight(const LocalTime& t);

// The door's clock runs in milliseconds from the local midnight before the
// call began, counted on the monotonic clock (see Door::State::DoorMs): its
// ticks and clock seconds are those of the PC timer for the first day and
// simply go on counting after it, so no step of the wall clock moves them.
int64_t TicksAt(int64_t ms);
int32_t ClockSecondsAt(int64_t ms);

// Milliseconds from `nowMs` until the clock-seconds count first reaches
// `target`; at least 1, at most a minute (a longer wait comes in slices).
int MsUntilClockSecond(int64_t nowMs, int64_t target);

// Milliseconds from `nowMs` until the tick count has moved on by `ticks`.
int MsUntilTicks(int64_t nowMs, int64_t ticksFromNow);

// Clock seconds from `start` to `now`, corrected once for a midnight
// between them (for counts of a clock that starts again at midnight).
int32_t ClockSecondsSince(int32_t start, int32_t now);

}  // namespace door
