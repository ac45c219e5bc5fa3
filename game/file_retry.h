// FileRetryHandler: the one recovery path for the game's file operations.
// A refused lock shows "Error 70. NetWork seems to be backing up. Lets try
// again..", waits for C and runs the operation again from its start; any
// other failure tells the sysop which file failed and why, and ends the
// visit through ExitDoor without a word to the caller.
#pragma once

#include "game/visit.h"
#include "gamefiles/status.h"

namespace game {

// Returns only after a refused lock (the prompt has been answered); ends the
// visit for every other failure.
void FileRetryHandler(Visit& visit, const gamefiles::Status& status);

// Runs `op` (returning gamefiles::Status) until it succeeds.
template <class Op>
void WithRetry(Visit& visit, Op&& op) {
  for (;;) {
    gamefiles::Status status = op();
    if (status.ok()) return;
    FileRetryHandler(visit, status);
  }
}

}  // namespace game
