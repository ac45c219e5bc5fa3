// A clock that tests set by hand. By default time stands still and Poll
// waits for real (briefly), so a scripted caller is never timed out (only a
// wait no longer than the escape delay moves time on by itself); with
// fastForwardWhenIdle a wait that finds no input moves time on by its whole
// timeout at once, so inactivity and time limits take no real time. A Poll
// on no descriptors is a plain sleep (the door's tick waits) and always
// moves time on by its timeout.
#pragma once

#include "door/clock.h"

namespace sleuther_test {

class FakeClock : public door::Clock {
 public:
  explicit FakeClock(door::LocalTime start = {2026, 12, 20, 12, 0, 0, 0}) : now_(start) {}
  door::LocalTime Now() override { return now_; }
  int64_t MonotonicMs() override { return monotonicMs_; }
  int Poll(struct pollfd* fds, std::size_t count, int timeoutMs) override;

  // The wall clock alone changes, as when the sysop or NTP steps it or
  // daylight saving begins or ends; time that passes (AdvanceMs) moves both.
  void Set(const door::LocalTime& t) { now_ = t; }
  void StepWallMs(long long ms);  // either way, across days
  void AdvanceMs(long long ms);  // crosses midnight into the next day
  bool fastForwardWhenIdle = false;
  // When set, a byte is written here whenever a wait finds nothing to read
  // (the scripted-visit harness learns that the door has taken everything
  // typed so far).
  int idleNotifyFd = -1;

 private:
  door::LocalTime now_;
  int64_t monotonicMs_ = 1000000000;  // a boot long ago
};

}  // namespace sleuther_test
