// restart (installed as sleuther-restart): writes a new mystery into the
// game directory (the working directory). It refuses any other directory,
// so that a run in the wrong place never fills it with data files. It says
// what it made only when its standard output is a terminal: the game runs
// it while a caller is on the line.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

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
  bool allowShared = false;
  restart::Win win;
  bool won = false, solvedGiven = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], gamefiles::kAllowSharedDirOption) == 0) {
      allowShared = true;
      continue;
    }
    // The game's win: three values, each the next argument.
    std::string* value = nullptr;
    if (std::strcmp(argv[i], "--fame-line") == 0) value = &win.fameLine;
    if (std::strcmp(argv[i], "--last-winner") == 0) value = &win.lastWinLine;
    std::string solved;
    if (std::strcmp(argv[i], "--solved") == 0) value = &solved;
    if (value) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "sleuther-restart: %s needs a value\n", argv[i]);
        return 2;
      }
      *value = argv[++i];
      if (value == &solved) {
        if (!gamefiles::MysteryId::Parse(solved, win.solved)) {
          std::fprintf(stderr, "sleuther-restart: --solved needs a mystery as the game names it\n");
          return 2;
        }
        solvedGiven = true;
      } else {
        won = true;
      }
      continue;
    }
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::printf(
          "Usage: sleuther-restart        (built as restart)\n"
          "Starts a new mystery in the game directory (the working directory, which\n"
          "must hold sleuther.cfg): a new solution, weapons and suspects, day 1, no\n"
          "teams, every player back in the Foyer with a clean notebook. Names, last\n"
          "play dates, notes and the Hall of Fame stay.\n"
          "  --fame-line TEXT --last-winner TEXT [--solved MYSTERY]\n"
          "             the game's win, kept in the same commit: TEXT added to fame.dat\n"
          "             and TEXT as lastwin.dat, only while MYSTERY (the one solved)\n"
          "             still stands; else nothing is written and the status is 75\n"
          "  --allow-shared-dir\n"
          "             let root use a game directory root owns that a group or others\n"
          "             may write (refused without it)\n"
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
  if ((won || solvedGiven) && (win.fameLine.empty() || win.lastWinLine.empty())) {
    std::fprintf(stderr, "sleuther-restart: --fame-line and --last-winner go together\n");
    return 2;
  }
  if (!gamefiles::IsGameDirectory()) {
    std::fprintf(stderr, "sleuther-restart: %s\n", gamefiles::NotAGameDirectoryText().c_str());
    return 1;
  }
  gamefiles::Status status = gamefiles::ActAsGameDirectoryOwner(allowShared);
  if (!status.ok()) return Fail(status.file, status.reason);
  status = restart::NewMystery(gamefiles::SystemRandom(), {}, won ? &win : nullptr);
  if (!status.ok() && status.reason == restart::kMysteryGone) {
    Fail(status.file, status.reason);
    return restart::kExitMysteryGone;
  }
  if (!status.ok()) return Fail(status.file, status.reason);
  if (::isatty(STDOUT_FILENO) == 1) {
    std::printf("A new mystery is ready in %s: day 1, every player in the Foyer with a clean notebook.\n",
                gamefiles::WorkingDirectory().c_str());
  }
  return 0;
}
