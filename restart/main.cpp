// restart (installed as sleuther-restart): writes a new mystery into the
// game directory (the working directory). It refuses any other directory,
// so that a run in the wrong place never fills it with data files. It says
// what it made only when its standard output is a terminal: the game runs
// it while a caller is on the line.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "gamefiles/game_directory.h"
#include "gamefiles/random_draw.h"
#include "restart/restart.h"

namespace {

// Messages carry the installed name: what cron mails and the sysop types.
int Fail(const std::string& file, const std::string& reason) {
  std::fprintf(stderr, "sleuther-restart: %s: %s\n", file.c_str(), reason.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: sleuther-restart        (built as restart)\n"
          "Starts a new mystery in the game directory (the working directory, which\n"
          "must hold sleuther.cfg): a new solution, weapons and suspects, day 1, no\n"
          "teams, every player back in the Foyer with a clean notebook. Names, last\n"
          "play dates, notes and the Hall of Fame stay.\n"
          "  --help     show this text\n"
          "  --version  show the version\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("sleuther-restart %s\n", SLEUTHER_VERSION);
      return 0;
    }
    std::fprintf(stderr, "sleuther-restart: unknown option %s (try --help)\n", argv[i]);
    return 2;
  }
  if (!gamefiles::IsGameDirectory()) {
    std::fprintf(stderr, "sleuther-restart: %s\n", gamefiles::NotAGameDirectoryText().c_str());
    return 1;
  }
  gamefiles::Status status = gamefiles::ActAsGameDirectoryOwner();
  if (!status.ok()) return Fail(status.file, status.reason);
  status = restart::NewMystery(gamefiles::SystemRandom());
  if (!status.ok()) return Fail(status.file, status.reason);
  if (::isatty(STDOUT_FILENO) == 1) {
    std::printf("A new mystery is ready in %s: day 1, every player in the Foyer with a clean notebook.\n",
                gamefiles::WorkingDirectory().c_str());
  }
  return 0;
}
