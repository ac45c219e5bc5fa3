/*
 * Checks the door's time arithmetic and the fake clock that other tests run on. The door counts
 * time in ticks, about 18.2 a second, and in clock seconds of 18 whole ticks, so a clock second is
 * slightly shorter than a real one and a day holds more than 86400 of them. The conversions are
 * tried on fixed times first, then together with the fake clock, which moves only when told to.
 */
#include "door/clock.h"

#include <gtest/gtest.h>

#include "door/ticks.h"
#include "tests/support/fake_clock.h"

namespace {

using door::LocalTime;

TEST(ClockText, DateAndTimeForms) {
  // The 999 milliseconds are cut off, not rounded up to the next second.
  LocalTime t{2026, 3, 7, 9, 5, 4, 999};
  EXPECT_EQ(door::DateText(t), "03-07-2026");
  EXPECT_EQ(door::TimeText(t), "09:05:04");
}

TEST(ClockSeconds, TicksAndClockSecondsSinceMidnight) {
  struct Case {
    LocalTime t;
    int32_t ticks, seconds;
  } cases[] = {
      {{2026, 1, 1, 0, 0, 0, 0}, 0, 0},
      {{2026, 1, 1, 0, 0, 1, 0}, 18, 1},        // 18.2 ticks a second
      {{2026, 1, 1, 0, 0, 10, 0}, 182, 10},
      {{2026, 1, 1, 12, 0, 0, 0}, 786520, 43695},
      {{2026, 1, 1, 23, 59, 59, 999}, 1573039, 87391},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(door::TicksSinceMidnight(c.t), c.ticks) << door::TimeText(c.t);
    EXPECT_EQ(door::ClockSeconds(c.t), c.seconds) << door::TimeText(c.t);
  }
}

TEST(ClockSeconds, WaitUntilAClockSecondLandsOnIt) {
  LocalTime t{2026, 1, 1, 12, 0, 0, 0};
  for (int ahead : {1, 2, 59, 60, 90}) {
    sleuther_test::FakeClock clock(t);
    int32_t target = door::ClockSeconds(t) + ahead;
    // A long wait comes in slices of at most a minute; none overshoots.
    for (int slice = 0; slice < 5 && door::ClockSeconds(clock.Now()) < target; ++slice)
      clock.AdvanceMs(door::MsUntilClockSecond(door::MsSinceMidnight(clock.Now()), target));
    EXPECT_EQ(door::ClockSeconds(clock.Now()), target) << ahead;
  }
}

TEST(ClockSeconds, ElapsedAcrossMidnight) {
  EXPECT_EQ(door::ClockSecondsSince(100, 160), 60);
  // Past midnight the difference is negative, 10 - 87380 = -87370, and a day of 87391 clock
  // seconds is added to give 21.
  EXPECT_EQ(door::ClockSecondsSince(87380, 10), 21);
}

TEST(FakeClock, AdvanceRollsOverDaysMonthsAndYears) {
  sleuther_test::FakeClock clock({2026, 12, 31, 23, 59, 59, 500});
  clock.AdvanceMs(1000);
  LocalTime t = clock.Now();
  EXPECT_EQ(door::DateText(t), "01-01-2027");
  EXPECT_EQ(door::TimeText(t), "00:00:00");
  EXPECT_EQ(t.millisecond, 500);

  sleuther_test::FakeClock leap({2028, 2, 28, 23, 0, 0, 0});
  leap.AdvanceMs(3600 * 1000);
  EXPECT_EQ(door::DateText(leap.Now()), "02-29-2028");
}

TEST(FakeClock, PlainSleepMovesTimeOn) {
  sleuther_test::FakeClock clock({2026, 1, 1, 10, 0, 0, 0});
  // Poll with no descriptors is a plain sleep.
  clock.Poll(nullptr, 0, 2500);
  EXPECT_EQ(door::TimeText(clock.Now()), "10:00:02");
  EXPECT_EQ(clock.Now().millisecond, 500);
}

}  // namespace
