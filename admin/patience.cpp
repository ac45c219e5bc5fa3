/*
 * Sleeps between attempts at a held file and words the messages about the wait. Patiently calls
 * TellWaiting before its first Pause, and FailureText words the status left at the end.
 */
#include "admin/patience.h"

#include <time.h>

#include <cerrno>

namespace admin {

void Pause(const Patience& patience) {
  if (patience.sleep) {
    patience.sleep(patience.stepMs);
    return;
  }
  struct timespec pause {patience.stepMs / 1000, (patience.stepMs % 1000) * 1000000L};
  // The unslept rest is written back to `pause`, so a signal does not cut the wait short or start
  // it over.
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

void TellWaiting(const Patience& patience, const std::string& file) {
  if (!patience.notices) return;
  // Rounds up to whole seconds: 1500 ms gives 2, 1000 ms gives 1.
  int seconds = (patience.waitMs + 999) / 1000;
  *patience.notices << "sleuther-admin: " << (file.empty() ? std::string("a file of the game") : file)
                    << " is held by another program (a visit, nightly or restart); waiting up to " << seconds
                    << (seconds == 1 ? " second\n" : " seconds\n");
  patience.notices->flush();
}

std::string FailureText(const gamefiles::Status& status, const Patience& patience) {
  std::string text = status.file.empty() ? "" : status.file + ": ";
  if (!status.busy()) return text + status.reason;
  int seconds = (patience.waitMs + 999) / 1000;
  return text + "held by another program (a visit, nightly or restart) for " + std::to_string(seconds) +
         (seconds == 1 ? " second" : " seconds") + "; nothing was changed, try again in a moment";
}

}  // namespace admin
