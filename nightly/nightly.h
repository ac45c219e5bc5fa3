// The daily run: raises the day counter, ages the messages and gives the
// House Detective his guess; a right guess enters him in the Hall of Fame
// and starts a new mystery. The day's work is one commit: every file it
// changes is taken first, everything that could make it fail is checked
// before it, and a run that cannot finish changes nothing, so running it
// again later does that day's work exactly once. A second run on the same
// calendar date is refused unless forced.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "door/clock.h"
#include "gamefiles/mystery_lock.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/status.h"

namespace nightly {

struct Environment {
  Environment(std::ostream& out, std::ostream& err, door::Clock& clock,
              gamefiles::RandomSource& random)
      : out(out), err(err), clock(clock), random(random) {}
  std::ostream& out;  // the local screen
  std::ostream& err;  // one line per failure
  door::Clock& clock;
  gamefiles::RandomSource& random;
  bool clearScreen = false;  // only when the screen is a terminal
  // Starts the new mystery and waits for it; Failed when it could not be
  // run or reported a failure. Empty: the restart program.
  std::function<gamefiles::Status()> runRestart;
  std::string bulletinsDir;  // "" : no bulletins
  bool allowSharedDir = false;  // handed on to the restart program
  // Runs even when the day's run has been made today already.
  bool force = false;
  // How long a file another program holds is waited for.
  gamefiles::BusyWait wait;
};

// The hidden file of the game directory that holds the date (YYYY-MM-DD)
// of the last run, written in the run's own commit: one day, one run.
inline constexpr const char* kLastRunFile = ".sleuther.nightly";

// Exit status of a run refused because today's run was made already.
inline constexpr int kAlreadyRunToday = 3;

// One run in the working directory; returns the exit status: 0 once the
// day's work is committed (a bulletin that could not be written after it
// is a warning), kAlreadyRunToday, or 1 when nothing was changed.
int RunNightly(Environment& env);

// Finds the restart program, runs it and waits.
gamefiles::Status RunRestartProgram(bool allowSharedDir = false);

}  // namespace nightly
