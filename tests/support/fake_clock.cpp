#include "tests/support/fake_clock.h"

#include <poll.h>
#include <unistd.h>

#include "door/keys.h"

namespace sleuther_test {

namespace {

constexpr int kRealWaitCapMs = 100;

bool Leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysIn(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && Leap(year) ? 29 : kDays[month - 1];
}

}  // namespace

void FakeClock::StepWallMs(long long ms) {
  long long monotonic = monotonicMs_;
  if (ms >= 0) {
    AdvanceMs(ms);
  } else {
    // Back by whole days first (the date only), then forward within the day.
    long long back = -ms;
    long long days = back / 86400000 + 1;
    for (long long d = 0; d < days; ++d) {
      if (--now_.day < 1) {
        if (--now_.month < 1) {
          now_.month = 12;
          --now_.year;
        }
        now_.day = DaysIn(now_.year, now_.month);
      }
    }
    AdvanceMs(days * 86400000 - back);
  }
  monotonicMs_ = monotonic;
}

void FakeClock::AdvanceMs(long long ms) {
  if (ms <= 0) return;
  monotonicMs_ += ms;
  long long total = ((static_cast<long long>(now_.hour) * 60 + now_.minute) * 60 + now_.second) * 1000 +
                    now_.millisecond + ms;
  constexpr long long kDay = 86400000;
  long long days = total / kDay;
  total %= kDay;
  now_.hour = static_cast<int>(total / 3600000);
  now_.minute = static_cast<int>(total / 60000 % 60);
  now_.second = static_cast<int>(total / 1000 % 60);
  now_.millisecond = static_cast<int>(total % 1000);
  for (; days > 0; --days) {
    if (++now_.day > DaysIn(now_.year, now_.month)) {
      now_.day = 1;
      if (++now_.month > 12) {
        now_.month = 1;
        ++now_.year;
      }
    }
  }
}

// A wait on no descriptors is a pure sleep: nothing can end it early, so
// time moves on by the whole timeout at once. A wait on descriptors looks at
// them for real; with fastForwardWhenIdle, finding nothing moves time on by
// the timeout, otherwise time stands still and the real wait stays short.
int FakeClock::Poll(struct pollfd* fds, std::size_t count, int timeoutMs) {
  if (count == 0) {
    if (timeoutMs > 0) AdvanceMs(timeoutMs);
    return 0;
  }
  int r = ::poll(fds, count, 0);
  if (r != 0) return r;
  if (idleNotifyFd >= 0) {
    char b = 1;
    ssize_t ignored = write(idleNotifyFd, &b, 1);
    (void)ignored;
  }
  if (fastForwardWhenIdle) {
    if (timeoutMs > 0) AdvanceMs(timeoutMs);
    return 0;
  }
  int wait = (timeoutMs < 0 || timeoutMs > kRealWaitCapMs) ? kRealWaitCapMs : timeoutMs;
  r = ::poll(fds, count, wait);
  // A wait as short as the escape delay (a lone ESC from the caller) passes
  // in the door's time too, so the ESC is settled as a scripted caller
  // expects.
  if (r == 0 && timeoutMs >= 0 && timeoutMs <= door::kEscapeDelayMs) AdvanceMs(timeoutMs);
  return r;
}

}  // namespace sleuther_test
