/*
 * Runs a door in a forked child while the parent plays the caller over a socket pair and, if
 * wanted, the sysop over a pseudo-terminal. The parent goes through the steps in order, waiting
 * for each expected text and then sending keys, and gathers all output in the VisitResult. A pipe
 * written by the child's FakeClock tells the parent when a wait found no input, which decides when
 * it may hang up. At the end it reaps the child, by force once the time limit has passed, and
 * reads what output is left. TempDir supplies a scratch directory that is removed with the object.
 */
#include "tests/support/visit_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "door/console.h"
#include "door/line.h"
#include "door/signals.h"

namespace sleuther_test {

door::CallerFacts VisitOptions::RemoteAnsiCaller() {
  door::CallerFacts f;
  f.name = "Test Caller";
  f.location = "Nowhere";
  f.speed = "38400 Baud";
  f.port = "1";
  f.graphics = "1";
  f.minutes = "180";
  return f;
}

door::CallerFacts VisitOptions::RemotePlainCaller() {
  door::CallerFacts f = RemoteAnsiCaller();
  f.graphics = "";
  return f;
}

namespace {

using Steady = std::chrono::steady_clock;

// The child's whole life. It must leave through _exit, not by returning, or it would go on running
// the test program's code, with its exit handlers and destructors, in a second process.
[[noreturn]] void RunChild(const VisitOptions& options, int lineFd, int consoleFd, int idleFd,
                           const std::function<void(door::Door&, FakeClock&)>& body) {
  if (!options.workDir.empty() && chdir(options.workDir.c_str()) != 0) _exit(120);
  door::InstallDoorSignals();
  FakeClock clock(options.start);
  clock.fastForwardWhenIdle = options.fastForwardWhenIdle;
  clock.idleNotifyFd = idleFd;
  door::DoorIo io;
  if (options.withLine) {
    door::LineOptions lo;
    lo.ownsFds = true;
    io.line = door::MakeStreamLine(lineFd, lineFd, lo);
  } else if (lineFd >= 0) {
    // Without a line the child still holds its socket end; closing it lets the parent see end of
    // file there.
    close(lineFd);
  }
  if (consoleFd >= 0) {
    door::ConsoleOptions co;
    co.ownsFds = true;
    io.console = std::make_unique<door::Console>(consoleFd, consoleFd, co);
  }
  io.clock = &clock;
  // _exit does not flush stdio, so buffered output has to be flushed first, here and after body
  // returns.
  io.endProcess = [](int status) {
    std::fflush(nullptr);
    _exit(status);
  };
  door::Door door(options.facts, std::move(io));
  body(door, clock);
  std::fflush(nullptr);
  _exit(0);
}

// Reads what is there from fd into out; false at end of file.
bool Drain(int fd, std::string& out) {
  // Needs a non-blocking descriptor: the loop goes on reading until read reports EAGAIN, end of
  // file or an error.
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    return false;  // end of file, or EIO once a pty's slave is gone
  }
}

// Copes with short writes and, when the buffer is full, waits up to 100 ms at a time for room. Any
// other error ends it quietly with the rest unsent.
void WriteAll(int fd, const std::string& bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + pos, bytes.size() - pos);
    if (n > 0) {
      pos += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      struct pollfd p {fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else {
      return;
    }
  }
}

// The parent's ends of the line and console. An end counts as open until Drain reports its end,
// after which it is no longer polled.
struct Parent {
  int line = -1;
  int console = -1;
  bool lineOpen = false, consoleOpen = false;
  VisitResult* result;

  // Waits up to ms for output; false when nothing more can come.
  bool Pump(int ms) {
    struct pollfd fds[2];
    std::size_t n = 0;
    // The slot of each descriptor depends on which ones are still open, so it is remembered; -1
    // means not polled.
    int li = -1, ci = -1;
    if (lineOpen) {
      li = static_cast<int>(n);
      fds[n++] = {line, POLLIN, 0};
    }
    if (consoleOpen) {
      ci = static_cast<int>(n);
      fds[n++] = {console, POLLIN, 0};
    }
    if (n == 0) return false;
    int r = ::poll(fds, n, ms);
    // A timeout or an interrupted poll is not the end: more output may still come.
    if (r <= 0) return true;
    // Any event counts, a hang-up included, so that the last bytes are read before the end is
    // noticed.
    if (li >= 0 && fds[li].revents) lineOpen = Drain(line, result->output);
    if (ci >= 0 && fds[ci].revents) consoleOpen = Drain(console, result->consoleOutput);
    return true;
  }
};

}  // namespace

VisitResult RunVisit(const VisitOptions& options, const std::vector<Step>& steps,
                     const std::function<void(door::Door&, FakeClock&)>& body) {
  VisitResult result;
  int sv[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair");
  int idle[2] = {-1, -1};
  // Non-blocking at both ends: the parent can look without waiting, and the child's clock does not
  // stall when the pipe is full.
  if (pipe2(idle, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
  int master = -1, slave = -1;
  if (options.withConsole) {
    struct winsize ws {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) throw std::runtime_error("openpty");
    fcntl(master, F_SETFD, FD_CLOEXEC);
  }
  // Empties the stdio buffers before the fork; otherwise the child would inherit pending text and
  // print it a second time when it flushes.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    close(sv[0]);
    close(idle[0]);
    if (master >= 0) close(master);
    RunChild(options, sv[1], slave, idle[1], body);
  }
  // The parent must give up its copies of the child's ends, or it would not see end of file when
  // the child closes them.
  close(sv[1]);
  close(idle[1]);
  if (slave >= 0) close(slave);
  fcntl(sv[0], F_SETFL, O_NONBLOCK);
  if (master >= 0) fcntl(master, F_SETFL, O_NONBLOCK);

  Parent p;
  p.line = sv[0];
  p.lineOpen = true;
  p.console = master;
  p.consoleOpen = master >= 0;
  p.result = &result;

  // The end of the last match. Each search starts here, so a repeated prompt has to appear again:
  // a 7-byte text found at 100 moves the mark to 107.
  std::size_t mark = 0;
  bool killed = false;
  for (const Step& step : steps) {
    if (!step.expect.empty()) {
      auto deadline = Steady::now() + std::chrono::milliseconds(options.stepTimeoutMs);
      std::size_t found;
      while ((found = result.output.find(step.expect, mark)) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Steady::now()).count();
        // Waits in slices of at most 50 ms and searches again after each one, until the step's
        // time is up or no more output can come.
        if (left <= 0 || !p.Pump(static_cast<int>(left < 50 ? left : 50))) break;
      }
      if (found == std::string::npos) {
        // Names the text that did not come. The child is killed, and the remaining steps and the
        // hang-up are skipped.
        result.failedStep = step.expect;
        kill(pid, SIGKILL);
        killed = true;
        break;
      }
      mark = found + step.expect.size();
    }
    // Runs while the output has reached the expected text and before this step's keys go out.
    if (step.whileWaiting) step.whileWaiting();
    if (!step.send.empty()) WriteAll(sv[0], step.send);
    if (!step.sysopKeys.empty() && master >= 0) WriteAll(master, step.sysopKeys);
  }
  if (!killed && options.hangUpAtEnd) {
    // Hang up once the door has taken everything typed and waits again (or
    // has ended), so the last keys are never lost to the hang-up.
    auto deadline = Steady::now() + std::chrono::milliseconds(options.stepTimeoutMs);
    // First wait until the child has read all bytes sent, still pumping so that its own output
    // cannot block it.
    int unread = 0;
    while (ioctl(sv[0], SIOCOUTQ, &unread) == 0 && unread > 0 && Steady::now() < deadline) p.Pump(5);
    char buf[256];
    // Discards notices from earlier waits, so that the next byte stands for a wait that found
    // nothing after the last keys were read.
    while (read(idle[0], buf, sizeof buf) > 0) {
    }
    for (;;) {
      p.Pump(5);
      if (read(idle[0], buf, sizeof buf) > 0) break;
      siginfo_t info {};
      // WNOWAIT leaves an ended child unreaped, so the waitpid below can still fetch its status.
      // The zeroed info keeps si_pid at 0 while the child runs.
      bool ended = waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
      if (ended || Steady::now() > deadline) break;
    }
    // Closes the sending direction only: the door sees the caller leave, while its last output can
    // still be read.
    shutdown(sv[0], SHUT_WR);
  }

  // Collect until the child ends (and its output is read), or give up.
  auto deadline = Steady::now() + std::chrono::milliseconds(options.stepTimeoutMs);
  int status = 0;
  bool reaped = false;
  for (;;) {
    // Reading goes on during the wait, since a child stuck on a full buffer would not reach its
    // end.
    p.Pump(20);
    pid_t w = waitpid(pid, &status, WNOHANG);
    if (w == pid) {
      reaped = true;
      break;
    }
    if (Steady::now() > deadline) break;
  }
  if (!reaped) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    killed = true;
  }
  // Picks up output left in the buffers. It stops when nothing is ready instead of insisting on
  // end of file, which another process holding the line open could delay.
  while (p.Pump(0) && (p.lineOpen || p.consoleOpen)) {
    struct pollfd probe[2];
    std::size_t n = 0;
    if (p.lineOpen) probe[n++] = {p.line, POLLIN, 0};
    if (p.consoleOpen) probe[n++] = {p.console, POLLIN, 0};
    if (::poll(probe, n, 0) <= 0) break;
  }
  close(sv[0]);
  close(idle[0]);
  if (master >= 0) close(master);
  // Only an exit of the child's own accord counts as finished; after a kill or a fatal signal
  // exitStatus is -1.
  result.finished = !killed && WIFEXITED(status);
  result.exitStatus = result.finished ? WEXITSTATUS(status) : -1;
  return result;
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/sleuther-test-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated copy of
  // the name.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp");
  path_ = buf.data();
}

TempDir::~TempDir() {
  // The overload with an error code reports failure without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
  std::ofstream f(File(name), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + File(name));
}

// A file that cannot be opened reads as an empty string, just like an empty file; Exists tells a
// missing file from an empty one.
std::string TempDir::Read(const std::string& name) const {
  std::ifstream f(File(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::Exists(const std::string& name) const {
  struct stat st {};
  return stat(File(name).c_str(), &st) == 0;
}

}  // namespace sleuther_test
