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
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "door/colours.h"
#include "game/commands.h"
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

// --- A second node ----------------------------------------------------------

// Another process that holds `name` in the game directory under `sharing`
// until the game has tried to open the file once (it watches the file's
// opens and closes), then lets go, as a node that finishes its work would.
class LockHolder {
 public:
  LockHolder(const GameDir& dir, const std::string& name, gamefiles::Sharing sharing) {
    int ready[2];
    int done[2];
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(done, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(done[0]);
      _exit(Hold(dir.File(name), sharing, ready[1], done[1]));
    }
    ::close(ready[1]);
    ::close(done[1]);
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
    if (done_ >= 0) ::close(done_);
  }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  // True when the holder saw the game's attempt and then let go.
  bool SawAttemptAndLetGo() {
    char byte = 0;
    bool released = ::read(done_, &byte, 1) == 1 && byte == 'r';
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
    return released;
  }

 private:
  static int Hold(const std::string& path, gamefiles::Sharing sharing, int ready, int done) {
    gamefiles::LockedFile file;
    int watch = ::inotify_init1(IN_CLOEXEC);
    if (!gamefiles::LockedFile::Open(path, sharing, false, file).ok() || watch < 0 ||
        ::inotify_add_watch(watch, file.path().c_str(), IN_CLOSE) < 0) {
      return 1;
    }
    if (::write(ready, "h", 1) != 1) return 1;
    struct pollfd p {watch, POLLIN, 0};
    if (::poll(&p, 1, 20000) != 1) return 1;  // the game never came
    file.Close();
    return ::write(done, "r", 1) == 1 ? 0 : 1;
  }

  pid_t pid_ = -1;
  int done_ = -1;
  bool held_ = false;
};

}  // namespace sleuther_test
