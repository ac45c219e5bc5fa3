// A door in the test process, on socket pairs, with a clock that runs a
// script: time jumps ahead whenever the door waits and nothing is there to
// read, and the caller's or the sysop's bytes arrive at given clock seconds.
// ExitDoor ends with a DoorEnded exception instead of the process.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "door/clock.h"
#include "door/console.h"
#include "door/door.h"
#include "door/line.h"
#include "tests/support/fake_clock.h"

namespace sleuther_test {

struct DoorEnded {
  int status;
};

class ScriptedClock : public door::Clock {
 public:
  explicit ScriptedClock(door::LocalTime start) : clock_(start) {}

  door::LocalTime Now() override { return clock_.Now(); }
  int64_t MonotonicMs() override { return clock_.MonotonicMs(); }
  // The wall clock steps; the call's time does not pass.
  void StepWallMs(long long ms) { clock_.StepWallMs(ms); }

  int Poll(struct pollfd* fds, std::size_t count, int timeoutMs) override {
    if (drain) drain();
    Deliver();
    if (count > 0) {
      int r = ::poll(fds, count, 0);
      if (r != 0) return r;
    }
    long long step = timeoutMs < 0 ? 1000 : timeoutMs;
    if (!events_.empty()) {
      long long toNext = events_.begin()->first - elapsedMs_;
      if (toNext < step) step = toNext < 0 ? 0 : toNext;
    }
    Advance(step);
    Deliver();
    if (elapsedMs_ > kGiveUpMs) throw std::runtime_error("the door waited for two days");
    return 0;
  }

  // Bytes written to fd once `seconds` (real seconds of the clock) have
  // passed since the start.
  void At(double seconds, int fd, std::string bytes) {
    events_.emplace(static_cast<long long>(seconds * 1000), std::make_pair(fd, std::move(bytes)));
  }
  void Advance(long long ms) {
    clock_.AdvanceMs(ms);
    elapsedMs_ += ms;
  }
  long long ElapsedMs() const { return elapsedMs_; }
  std::function<void()> drain;

 private:
  static constexpr long long kGiveUpMs = 2LL * 86400 * 1000;
  void Deliver() {
    while (!events_.empty() && events_.begin()->first <= elapsedMs_) {
      auto [fd, bytes] = events_.begin()->second;
      events_.erase(events_.begin());
      ssize_t ignored = write(fd, bytes.data(), bytes.size());
      (void)ignored;
    }
  }
  FakeClock clock_;
  long long elapsedMs_ = 0;
  std::multimap<long long, std::pair<int, std::string>> events_;
};

struct RigOptions {
  door::CallerFacts facts = VisitOptionsFacts();
  bool withLine = true;
  bool withConsole = true;
  bool consoleUtf8 = false;  // the local console is a UTF-8 terminal
  // The local console is a pseudo-terminal nobody reads until
  // ReadStalledConsole (a stalled sysop's terminal).
  bool consoleStalls = false;
  door::LocalTime start{2026, 12, 20, 12, 0, 0, 0};
  static door::CallerFacts VisitOptionsFacts() {
    door::CallerFacts f;
    f.name = "Test Caller";
    f.speed = "38400 Baud";
    f.port = "1";
    f.graphics = "1";
    f.minutes = "180";
    return f;
  }
};

class DoorRig {
 public:
  explicit DoorRig(const RigOptions& options = {}) : clock(options.start), start_(options.start) {
    door::DoorIo io;
    if (options.withLine) {
      Pair(line_);
      door::LineOptions lo;
      lo.ownsFds = true;
      io.line = door::MakeStreamLine(line_[1], line_[1], lo);
    }
    if (options.withConsole) {
      if (options.consoleStalls) {
        struct winsize size = {25, 80, 0, 0};
        if (openpty(&console_[0], &console_[1], nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
        fcntl(console_[0], F_SETFL, O_NONBLOCK);
        consoleStalled_ = true;
      } else {
        Pair(console_);
      }
      door::ConsoleOptions co;
      co.ownsFds = true;
      co.utf8 = options.consoleUtf8;
      io.console = std::make_unique<door::Console>(console_[1], console_[1], co);
    }
    io.clock = &clock;
    io.endProcess = [](int status) { throw DoorEnded{status}; };
    clock.drain = [this] {
      Drain();
      if (onEveryWait_) onEveryWait_();
    };
    try {
      door_ = std::make_unique<door::Door>(options.facts, std::move(io));
    } catch (const DoorEnded& e) {
      endedAtStart_ = e.status;  // the call ended inside DoorInit
    }
  }
  ~DoorRig() {
    door_.reset();
    if (line_[0] >= 0) close(line_[0]);
    if (console_[0] >= 0) close(console_[0]);
  }

  door::Door& door() { return *door_; }

  // Runs `body`; the exit status when it ended through ExitDoor, else -1.
  int Run(const std::function<void(door::Door&)>& body) {
    if (!door_) return endedAtStart_;
    try {
      body(*door_);
    } catch (const DoorEnded& e) {
      Drain();
      return e.status;
    }
    Drain();
    return -1;
  }

  void Type(const std::string& bytes) { Write(line_[0], bytes); }
  void TypeLocal(const std::string& bytes) { Write(console_[0], bytes); }
  void TypeAt(double seconds, const std::string& bytes) { clock.At(seconds, line_[0], bytes); }
  void TypeLocalAt(double seconds, const std::string& bytes) { clock.At(seconds, console_[0], bytes); }
  void HangUp() { shutdown(line_[0], SHUT_WR); }

  // Everything the caller / the local console has received so far.
  const std::string& Output() {
    Drain();
    return output_;
  }
  const std::string& ConsoleOutput() {
    Drain();
    return consoleOutput_;
  }
  // The stalled console's terminal reads again from now on.
  void ResumeConsole() { consoleStalled_ = false; }
  // Runs at every wait of the door, after what arrived has been read.
  void OnEveryWait(std::function<void()> watch) { onEveryWait_ = std::move(watch); }

  // Real seconds from the start at which the clock-seconds count has moved
  // on by n (across midnight too).
  double ClockMark(int n) const {
    long long startMs = ((start_.hour * 60LL + start_.minute) * 60 + start_.second) * 1000 + start_.millisecond;
    long long target = (door::ClockSeconds(start_) + n) * 18LL;
    long long ms = (target * 86400000 + 1573039) / 1573040;
    if (target >= 1573040) ms = 86400000 + ((target - 1573040) * 86400000 + 1573039) / 1573040;
    return (ms - startMs) / 1000.0;
  }

  ScriptedClock clock;

 private:
  door::LocalTime start_;
  static void Pair(int fds[2]) {
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) throw std::runtime_error("socketpair");
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  static void Write(int fd, const std::string& bytes) {
    ssize_t ignored = write(fd, bytes.data(), bytes.size());
    (void)ignored;
  }
  static void Read(int fd, std::string& into) {
    if (fd < 0) return;
    char buf[8192];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) into.append(buf, static_cast<std::size_t>(n));
  }
  void Drain() {
    Read(line_[0], output_);
    if (!consoleStalled_) Read(console_[0], consoleOutput_);
  }

  int line_[2] = {-1, -1};
  int console_[2] = {-1, -1};
  std::string output_, consoleOutput_;
  bool consoleStalled_ = false;
  std::function<void()> onEveryWait_;
  std::unique_ptr<door::Door> door_;
  int endedAtStart_ = -1;
};

}  // namespace sleuther_test
