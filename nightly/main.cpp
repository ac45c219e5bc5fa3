// nightly (installed as sleuther-nightly): the daily maintenance run in the
// game directory (the working directory). Run it once a day from cron or a
// systemd timer. It refuses a directory that is not a game directory, and
// run by root it works as the directory's owner, so a careless crontab
// never leaves files the game cannot write.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "door/clock.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/random_draw.h"
#include "nightly/nightly.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: sleuther-nightly [--bulletins DIR] [--force]    (built as nightly)\n"
               "Moves the mystery in the game directory (the working directory, which\n"
               "must hold sleuther.cfg) on by one day: raises the day counter, ages the\n"
               "player messages (deleted after four runs) and lets the House Detective\n"
               "guess; when he is right a new mystery is started. Players' last visits\n"
               "are left alone. One run a day: a second run on the same date is\n"
               "refused (exit status 3) and changes nothing.\n"
               "  --bulletins DIR  write the Hall of Fame bulletins into DIR after the run\n"
               "  --force          run even though today's run has been made\n"
               "  --allow-shared-dir\n"
               "                   let root use a game directory root owns that a group or\n"
               "                   others may write (refused without it)\n"
               "  --help           show this text\n"
               "  --version        show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string bulletins;
  bool allowShared = false;
  bool force = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      Usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("sleuther-nightly %s\n", SLEUTHER_VERSION);
      return 0;
    }
    if (arg == gamefiles::kAllowSharedDirOption) {
      allowShared = true;
    } else if (arg == "--force") {
      force = true;
    } else if (arg == "--bulletins" && i + 1 < argc) {
      bulletins = argv[++i];
    } else if (arg.rfind("--bulletins=", 0) == 0 && arg.size() > 12) {
      bulletins = arg.substr(12);
    } else {
      std::fprintf(stderr, "sleuther-nightly: unknown option %s\n", argv[i]);
      Usage(stderr);
      return 2;
    }
  }
  if (!gamefiles::IsGameDirectory()) {
    std::fprintf(stderr, "sleuther-nightly: %s\n", gamefiles::NotAGameDirectoryText().c_str());
    return 1;
  }
  gamefiles::Status owner = gamefiles::ActAsGameDirectoryOwner(allowShared);
  if (!owner.ok()) {
    std::fprintf(stderr, "sleuther-nightly: %s: %s\n", owner.file.c_str(), owner.reason.c_str());
    return 1;
  }
  nightly::Environment env{std::cout, std::cerr, door::SystemClock(), gamefiles::SystemRandom()};
  env.clearScreen = ::isatty(STDOUT_FILENO) == 1;
  env.bulletinsDir = bulletins;
  env.allowSharedDir = allowShared;
  env.force = force;
  return nightly::RunNightly(env);
}
