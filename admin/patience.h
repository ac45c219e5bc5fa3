// How the sysop's tool waits for a file that a visit, nightly or restart
// holds: the game never waits for a lock, but a tool run by hand may, for a
// while, since the other program lets go within moments.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "gamefiles/status.h"

namespace admin {

struct Patience {
  int waitMs = 10000;  // then the file is reported as held
  int stepMs = 100;
  std::function<void(int milliseconds)> sleep;  // empty: a real sleep
  std::ostream* notices = nullptr;              // where the tool says that it waits
};

void Pause(const Patience& patience);

// Says once, before the first pause, that the tool waits for `file` (""
// when the file is one of several it takes together).
void TellWaiting(const Patience& patience, const std::string& file);

// Runs `operation` again while it answers Busy, until the wait is over.
template <typename Operation>
gamefiles::Status Patiently(const Patience& patience, Operation operation) {
  for (int waited = 0;; waited += patience.stepMs) {
    gamefiles::Status status = operation();
    if (!status.busy() || waited >= patience.waitMs) return status;
    if (waited == 0) TellWaiting(patience, status.file);
    Pause(patience);
  }
}

// The sysop's line for a failure: the file and the reason, and for a file
// still held at the end of the wait, what to do.
std::string FailureText(const gamefiles::Status& status, const Patience& patience);

}  // namespace admin
