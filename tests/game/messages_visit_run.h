// Shared by the tests of notes and teams: one operation run on a visit set up
// by hand in a game directory, the bytes the caller receives for the common
// prompts, and a second process that holds a data file locked.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/colours.h"
#include "game/commands.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"
#include "tests/support/fake_random.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {

inline const std::string kOpBegin = "<<op begin>>";
inline const std::string kOpEnd = "<<op end>>";
inline const std::string kOpReportEnd = "<<op report end>>";

struct OpRun {
  // Before the operation; the caller stands at (10, 5) with a new player's
  // record named as the caller, in slot 1.
  std::function<void(game::Visit&)> setUp;
  std::function<void(game::Visit&)> op;
  // Written after the operation, for the test to read the visit's state.
  std::function<std::string(game::Visit&)> report;
  VisitOptions visit;
};

struct OpResult {
  VisitResult visit;
  std::string screen;  // what the operation sent
  std::string report;
};

inline OpResult RunOp(const GameDir& dir, std::vector<Step> steps, const OpRun& run) {
  VisitOptions options = run.visit;
  options.workDir = dir.path();
  steps.push_back({kOpReportEnd, ""});
  OpResult result;
  result.visit = RunVisit(options, steps, [&](door::Door& door, FakeClock&) {
    SequenceRandom random({0.0});
    game::Visit v(door, random, game::GameOptions{});
    v.record = MakePlayer(door.CallerName(), 10, 5);
    v.PlayerSlot = 1;
    if (run.setUp) run.setUp(v);
    door.PrintText(kOpBegin);
    run.op(v);
    door.PrintText(kOpEnd);
    if (run.report) door.PrintText(run.report(v));
    door.PrintText(kOpReportEnd);
  });
  const std::string& out = result.visit.output;
  std::size_t begin = out.find(kOpBegin);
  if (begin == std::string::npos) return result;
  begin += kOpBegin.size();
  std::size_t end = out.find(kOpEnd, begin);
  result.screen = out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (end != std::string::npos) {
    std::size_t from = end + kOpEnd.size();
    std::size_t to = out.find(kOpReportEnd, from);
    if (to != std::string::npos) result.report = out.substr(from, to - from);
  }
  return result;
}

// --- Bytes as an ANSI caller receives them -------------------------------

inline const door::ColourCodes& AnsiCodes() {
  static const door::ColourCodes codes = door::ColourCodes::Ansi();
  return codes;
}
inline std::string Ln(const std::string& text) { return text + "\r\n"; }
inline std::string BlackLn() { return Ln(AnsiCodes().bgBlack); }
inline std::string WhiteOnBlueCodes() { return AnsiCodes().bgBlue + AnsiCodes().white; }
// The continue prompt and the empty line the game sends after it.
inline std::string PauseBytes() { return ContinueBytes(AnsiCodes()) + "\r\n"; }

// A line-editor prompt with its white-on-blue field of `width` cells, the
// caller typing `typed` (echoed as `echo`) and Enter.
inline std::string EditorBytes(const std::string& prompt, int width, const std::string& echo) {
  return prompt + WhiteOnBlueCodes() + std::string(static_cast<std::size_t>(width), ' ') + "\x1b[" +
         std::to_string(width) + "D" + echo + "\r\n" + AnsiCodes().bgBlack;
}
inline std::string InputBytes(const std::string& prompt, int width, const std::string& typed) {
  return EditorBytes(prompt, width, typed);
}
// A password prompt: every typed character shows as the mask.
inline std::string SecretBytes(const std::string& prompt, int width, const std::string& typed) {
  return EditorBytes(prompt, width, std::string(typed.size(), '*'));
}

inline std::string RetryBytes() {
  return Ln("Error 70. NetWork seems to be backing up. Lets try again..") + "\r\n\r\n" +
         PauseBytes();
}

// --- Records ---------------------------------------------------------------

inline std::string Padded(const std::string& text, std::size_t width) {
  std::string out = text.substr(0, width);
  out.resize(width, ' ');
  return out;
}

template <class Record>
std::string RecordBytes(const Record& record) {
  std::array<std::uint8_t, Record::kSize> bytes{};
  record.Encode(bytes);
  return std::string(bytes.begin(), bytes.end());
}

template <class Record>
Record DecodeAt(const std::string& file, std::size_t n) {
  std::array<std::uint8_t, Record::kSize> bytes{};
  for (std::size_t i = 0; i < Record::kSize; ++i) {
    bytes[i] = static_cast<std::uint8_t>(file.at((n - 1) * Record::kSize + i));
  }
  return Record::Decode(bytes);
}

// --- Watching a data file --------------------------------------------------

// Counts the opens of one existing file from now on, whoever makes them, so
// a test can tell that an operation did its read and its write in one open.
class OpenCounter {
 public:
  OpenCounter(const GameDir& dir, const std::string& name)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    // Closes are watched too: the kernel folds two like events in a row
    // into one, and a close always stands between two opens.
    if (fd_ >= 0) ::inotify_add_watch(fd_, dir.File(name).c_str(), IN_OPEN | IN_CLOSE);
  }
  ~OpenCounter() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  // The opens seen so far; -1 when the file could not be watched.
  int Opens() {
    if (fd_ < 0) return -1;
    alignas(struct inotify_event) char buffer[4096];
    for (;;) {
      ssize_t got = ::read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens_;
        at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      }
    }
    return opens_;
  }

 private:
  int fd_;
  int opens_ = 0;
};

// --- A second node ----------------------------------------------------------

// Another process that holds `name` in the game directory under `sharing`
// and lets go as soon as the game has been refused once, as a node that
// finishes its work would. The refusal is real; ArmInVisit, called inside
// the visit, only makes the game wait at that refusal until the holder has
// let go, so the caller's C after the retry prompt always finds the file
// free.
class LockHolder {
 public:
  LockHolder(const GameDir& dir, const std::string& name, gamefiles::Sharing sharing) {
    int ready[2], attempt[2], ack[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(attempt) != 0 || ::pipe(ack) != 0 || ::pipe(done) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      _exit(Hold(dir.File(name), sharing, ready[1], attempt[0], ack[1], done[1]));
    }
    ::close(ready[1]);
    ::close(attempt[0]);
    ::close(ack[1]);
    ::close(done[1]);
    attemptFd_ = attempt[1];
    ackFd_ = ack[0];
    done_ = done[0];
    char byte = 0;
    held_ = ::read(ready[0], &byte, 1) == 1 && byte == 'h';
    ::close(ready[0]);
  }
  ~LockHolder() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : {attemptFd_, ackFd_, done_}) {
      if (fd >= 0) ::close(fd);
    }
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }

  // In the visit's process: the first refused lock waits for the holder to
  // let go before the refusal is reported.
  void ArmInVisit() const {
    Hook().attempt = attemptFd_;
    Hook().ack = ackFd_;
    gamefiles::FileCalls().setLock = &SetLockAndMeetHolder;
  }

  // True when the holder saw the game refused and then let go.
  bool SawAttemptAndLetGo() {
    char byte = 0;
    bool released = ::read(done_, &byte, 1) == 1 && byte == 'r';
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return released;
  }

 private:
  struct HookFds {
    int attempt = -1;
    int ack = -1;
  };
  static HookFds& Hook() {
    static HookFds fds;
    return fds;
  }

  static int SetLockAndMeetHolder(int fd, struct flock* lock) {
    int rc = gamefiles::RealFileCalls().setLock(fd, lock);
    if (rc != 0 && (errno == EAGAIN || errno == EACCES) && Hook().attempt >= 0) {
      int refusal = errno;
      char byte = 0;
      if (::write(Hook().attempt, "a", 1) == 1) (void)!::read(Hook().ack, &byte, 1);
      Hook().attempt = -1;
      errno = refusal;
    }
    return rc;
  }

  static int Hold(const std::string& path, gamefiles::Sharing sharing, int ready, int attempt,
                  int ack, int done) {
    gamefiles::LockedFile file;
    if (!gamefiles::LockedFile::Open(path, sharing, false, file).ok()) return 1;
    if (::write(ready, "h", 1) != 1) return 1;
    struct pollfd p {attempt, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return 1;  // the game never came
    file.Close();
    if (::write(ack, "k", 1) != 1) return 1;
    return ::write(done, "r", 1) == 1 ? 0 : 1;
  }

  pid_t pid_ = -1;
  int attemptFd_ = -1;
  int ackFd_ = -1;
  int done_ = -1;
  bool held_ = false;
};

// --- Another node while the caller waits --------------------------------------

// Whether another node could take each shared record file exclusively at
// this moment: nothing may be held while a caller sits at a prompt. An empty
// answer means all were free; else the names of those held.
inline std::string FilesHeld(const GameDir& dir) {
  std::string held;
  for (const char* name : {"players.dat", "TEAMS.DAT", "MESSAGES.DAT"}) {
    if (!dir.Exists(name)) continue;
    gamefiles::LockedFile file;
    gamefiles::Status status =
        gamefiles::LockedFile::Open(dir.File(name), gamefiles::Sharing::Exclusive, false, file);
    if (!status.ok()) held += std::string(held.empty() ? "" : ", ") + name + " (" + status.reason + ")";
  }
  return held;
}

// A whole visit of another caller, `name`, on another node: start-up as a new
// player, founding a team and listing the teams, a note to himself, and the
// save at Quit; every file the game shares is read and written exclusively
// at least once.
inline VisitResult OtherNodeVisit(const GameDir& dir, const std::string& name) {
  std::vector<Step> steps = StartUpSteps();
  const std::vector<Step> more = {
      {kMenuPrompt, "C"},
      {"Please Choose a key", "S"},
      {"Team Name>", name + " Team\r"},
      {"Team Password>", "\r"},
      {"}ontinue.", "C"},
      {"Please Choose a key", "T"},
      {"}ontinue.", "C"},
      {"Please Choose a key", "Q"},
      {kMenuPrompt, "L"},
      {"ENTER/RETURN ", name + "\r"},
      {"\x1b[78D", "from the other node\r"},
      {"\x1b[78D", "\r"},
      {"\x1b[78D", "\r"},
      {"{Y/N}", "Y"},
      {kMenuPrompt, "Q"},
      {"Saving Data", ""},
  };
  steps.insert(steps.end(), more.begin(), more.end());
  PlayOptions options;
  options.visit.facts.name = name;
  options.visit.hangUpAtEnd = false;
  // A node kept out waits at the retry prompt for ever: give up soon.
  options.visit.stepTimeoutMs = 3000;
  return PlayVisit(dir, steps, options);
}

// The caller sits at `expect` while the test checks that no file is held and
// another node plays a whole visit without one Error 70; then `send`.
inline Step WhileAnotherNodePlays(const GameDir& dir, const std::string& expect,
                                  const std::string& send) {
  Step step(expect, send);
  step.whileWaiting = [&dir, expect] {
    static int serial = 0;
    EXPECT_EQ(FilesHeld(dir), "") << "held while the caller sits at \"" << expect << "\"";
    VisitResult other = OtherNodeVisit(dir, "Other Node " + std::to_string(++serial));
    EXPECT_TRUE(other.finished) << "the other node never came to \"" << other.failedStep
                                << "\" while the caller sits at \"" << expect << "\"";
    EXPECT_EQ(other.output.find("Error 70"), std::string::npos)
        << "the other node was refused while the caller sits at \"" << expect << "\"";
  };
  return step;
}

}  // namespace sleuther_test
