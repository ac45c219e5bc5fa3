// The caller's end of a line under test: a socket pair whose other end the
// test reads and writes, and a clock for sends that wait.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

#include "door/line.h"
#include "tests/support/fake_clock.h"

namespace sleuther_test {

// What arrives within waitMs, then until the sender pauses for 20 ms.
inline std::string ReadAvailable(int fd, int waitMs = 200) {
  std::string out;
  for (;;) {
    struct pollfd p {fd, POLLIN, 0};
    if (poll(&p, 1, out.empty() ? waitMs : 20) <= 0) break;
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

inline void WriteAll(int fd, const std::string& s) {
  ASSERT_EQ(write(fd, s.data(), s.size()), static_cast<ssize_t>(s.size()));
}

// A clock whose waits take no real time: each wait moves time on by its
// whole timeout when nothing is ready, and by `busyStepMs` when something
// is, as handling it would take a moment. `onWait` runs first in every
// wait: the caller's side of the test acts there (types, reads), so a send
// that waits can be driven without a second thread.
class StepClock : public door::Clock {
 public:
  door::LocalTime Now() override { return clock_.Now(); }
  int64_t MonotonicMs() override { return clock_.MonotonicMs(); }
  int Poll(struct pollfd* fds, std::size_t count, int timeoutMs) override {
    if (onWait) onWait();
    int ready = count > 0 ? ::poll(fds, count, 0) : 0;
    Advance(ready > 0 ? busyStepMs : (timeoutMs < 0 ? 1000 : timeoutMs));
    return ready;
  }
  void Advance(long long ms) {
    clock_.AdvanceMs(ms);
    elapsedMs += ms;
  }
  std::function<void()> onWait;
  long long busyStepMs = 10;
  long long elapsedMs = 0;

 private:
  FakeClock clock_;
};

// A line on one end of a socket pair; the test is the caller on sv[0].
struct SocketLine {
  explicit SocketLine(door::LineOptions o = {}, door::Clock* withClock = nullptr) {
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    o.ownsFds = true;
    line = door::MakeStreamLine(sv[1], sv[1], o);
    line->SetClock(withClock ? *withClock : clock);
  }
  ~SocketLine() { close(sv[0]); }
  std::string Drain() {
    std::string got;
    while (line->CharWaiting()) got += static_cast<char>(line->ReadChar());
    return got;
  }
  int sv[2];
  FakeClock clock;
  std::unique_ptr<door::Line> line;
};

}  // namespace sleuther_test
