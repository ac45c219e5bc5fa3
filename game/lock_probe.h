// Whether locks reach across machines that share one game directory on a
// network file system. `sleuther --check --hold-lock SECONDS` on one
// machine holds the exclusive lock of the probe file sleuther-check.lock
// (which names the machine and when the hold ends) for that long; a
// `sleuther --check` on another machine meanwhile asks for the same lock.
// Refused: the locks reach across, and the nodes are kept apart. Granted:
// they do not, and the machines must not share the game directory so.
#pragma once

#include <ctime>
#include <iosfwd>
#include <string>

namespace game {

inline constexpr const char* kProbeFileName = "sleuther-check.lock";

// What the probe file says about its holder.
struct ProbeHolder {
  std::string host;      // printable, at most 64 characters
  long pid = 0;
  std::time_t until = 0;  // when the hold ends
};

struct ProbeFinding {
  enum class Answer {
    None,     // no probe file: nobody is holding one
    Refused,  // another holder's lock was refused here
    Granted,  // its lock was granted although the hold has not ended
    LeftOver, // a probe file whose hold ended long ago, now removed
    Failed,   // the lock call failed (the reason says why)
  };
  Answer answer = Answer::None;
  ProbeHolder holder;
  std::string reason;
};

// Looks for a probe file in the working directory and asks for its lock
// without waiting; `now` decides whether a granted lock's hold is over.
ProbeFinding TryProbe(std::time_t now);

// Holds the probe lock for `seconds`, or until SIGINT, SIGTERM or SIGHUP,
// then removes the probe file. Tells the sysop on `out`; returns 0, or 1
// with a line on `err` when the probe cannot be held.
int HoldProbe(int seconds, std::ostream& out, std::ostream& err);

// "HH:MM:SS" of a moment, local time.
std::string ClockTime(std::time_t when);

}  // namespace game
