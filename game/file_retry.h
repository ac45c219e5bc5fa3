// FileRetryHandler: the one recovery path for the game's file operations.
// A refused lock shows "Error 70. NetWork seems to be backing up. Lets try
// again..", waits for C and runs the operation again from its start; any
// other failure tells the sysop which file failed and why, and ends the
// visit through ExitDoor without a word to the caller.
//
// Every file operation runs under the mystery lock (game/mystery_watch.h):
// before it starts, a commit that was cut off is finished and a new mystery
// that stands is taken up into the visit, so that the operation works on
// the mystery that stands and never writes one that is over.
#pragma once

#include "game/mystery_watch.h"
#include "game/visit.h"
#include "gamefiles/status.h"

namespace game {

// Returns only after a refused lock (the prompt has been answered); ends the
// visit for every other failure.
void FileRetryHandler(Visit& visit, const gamefiles::Status& status);

// Runs `op` (returning gamefiles::Status) until it succeeds. Nothing is said
// to the caller while the lock is held.
template <class Op>
void WithRetry(Visit& visit, Op&& op) {
  for (;;) {
    gamefiles::Status status;
    {
      MysteryHold hold(visit);
      status = hold.status();
      if (status.ok()) status = op();
    }
    TellOfNewMystery(visit);
    if (status.ok()) return;
    FileRetryHandler(visit, status);
  }
}

// The look that opens every file operation, without an operation: before
// an accusation is judged, the mystery that stands is the visit's.
inline void LookForNewMystery(Visit& visit) {
  WithRetry(visit, [] { return gamefiles::Status::Ok(); });
}

// The look between two screens: the seal alone, read without the lock, when
// it names the visit's own mystery (see gamefiles/mystery_lock.cpp); the
// whole look otherwise.
inline void LookForNewMysteryBetweenScreens(Visit& visit) {
  if (visit.mysteryHolds == 0 && SealNamesTheVisitsMystery(visit)) return;
  LookForNewMystery(visit);
}

}  // namespace game
