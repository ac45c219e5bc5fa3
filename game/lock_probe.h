// Whether locks reach across machines that share one game directory on a
// network file system. `sleuther --check --hold-lock SECONDS` on one
// machine holds the exclusive lock of the probe file sleuther-check.lock
// (which names the machine and when the hold ends) for that long; a
// `sleuther --check` on another machine meanwhile asks for the same lock.
// Refused: the locks reach across, and the nodes are kept apart. Granted:
// they do not, and the machines must not share the game directory so.
//
// Locks alone are not enough: a client that keeps file data cached across
// opens shows a node old records even under the lock. So the holder also
// writes a new value in place every second (under a lock of its own on the
// rest of the file, opened afresh each time, as the game writes), and the
// other machine's check reads it under its lock for a few seconds: values
// that do not move are data that this client's cache serves stale.
#pragma once

#include <ctime>
#include <functional>
#include <iosfwd>
#include <string>

namespace game {

inline constexpr const char* kProbeFileName = "sleuther-check.lock";

// A machine as the probe tells it: its name and the kernel's boot id, so
// that two machines with one name still differ.
struct Machine {
  std::string host;  // printable, at most 64 characters
  std::string boot;  // printable; empty when unknown
};
Machine ThisMachine();

// What the probe file says about its holder.
struct ProbeHolder {
  std::string host;      // printable, at most 64 characters
  std::string boot;      // empty from an older holder
  long pid = 0;
  std::time_t until = 0;  // when the hold ends
};
// The holder runs on `here` itself: its refused lock proves nothing about
// another machine.
bool HeldHere(const ProbeHolder& holder, const Machine& here);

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

// The clock of the freshness test: milliseconds on a steady clock, and a
// sleep.
struct ProbeClock {
  std::function<long long()> nowMs;
  std::function<void(int milliseconds)> sleepMs;
};
ProbeClock RealProbeClock();

struct Freshness {
  enum class Answer {
    Fresh,     // the values moved on as the holder wrote them
    Stale,     // they stood still under the lock, through a fresh open or a kept descriptor: cached data
    NoValues,  // the holder writes none (an older one), or they could not be read
  };
  Answer answer = Answer::NoValues;
  long long first = -1, last = -1;          // the values read first and last through fresh opens
  long long keptFirst = -1, keptLast = -1;  // and through one descriptor kept open
};

// Reads the holder's value under the lock for a few seconds.
Freshness ReadFreshValues(const ProbeClock& clock);

// Holds the probe lock for `seconds`, or until SIGINT, SIGTERM or SIGHUP,
// then removes the probe file. Tells the sysop on `out`; returns 0, or 1
// with a line on `err` when the probe cannot be held.
int HoldProbe(int seconds, std::ostream& out, std::ostream& err);

// "HH:MM:SS" of a moment, local time.
std::string ClockTime(std::time_t when);

}  // namespace game
