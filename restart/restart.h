// A new mystery: a drawn solution, fresh placement grids and House Detective
// lists, the day counter back to 1, the teams cleared and every player's
// notebook, blood-room note, position, last move and team reset. Names, last
// play dates and messages are kept; the Hall of Fame and the last winner are
// left as they are (created when missing).
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "gamefiles/random_draw.h"
#include "gamefiles/status.h"

namespace restart {

struct Mystery {
  std::string weapon, suspect, room;
  std::array<std::string, 100> weaponGrid, suspectGrid;  // row order, "" for an empty cell
  // The House Detective's lists: a first line he never draws, then ten
  // candidates with the answer among them.
  std::vector<std::string> weaponList, suspectList;
};

Mystery DrawMystery(gamefiles::RandomSource& random);

struct Settings {
  // restart has no caller to press a key, so a file another node holds is
  // tried again every stepMs until busyWaitMs have passed.
  int busyWaitMs = 30000;
  int stepMs = 100;
  std::function<void(int milliseconds)> sleep;  // empty: a real sleep
};

// Writes the new mystery into the working directory, every file replaced
// atomically. Stops at the first file that fails, naming it.
gamefiles::Status NewMystery(gamefiles::RandomSource& random, const Settings& settings = {});

// The friendly line of a lastwin.dat made for the first mystery.
inline constexpr const char* kNoWinnerYet = "Nobody has solved this mystery yet.";

}  // namespace restart
