// nightly: the daily maintenance run in the game directory (the working
// directory). Run it once a day from cron or a systemd timer.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "door/clock.h"
#include "gamefiles/random_draw.h"
#include "nightly/nightly.h"

namespace {

void Usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: nightly [--bulletins DIR]\n"
               "Moves the mystery in the working directory on by one day: raises the day\n"
               "counter, ages the player messages (deleted after four runs) and lets the\n"
               "House Detective guess; when he is right a new mystery is started.\n"
               "  --bulletins DIR  write the Hall of Fame bulletins into DIR after the run\n"
               "  --help           show this text\n"
               "  --version        show the version\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::string bulletins;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help") {
      Usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("nightly %s\n", SLEUTHER_VERSION);
      return 0;
    }
    if (arg == "--bulletins" && i + 1 < argc) {
      bulletins = argv[++i];
    } else if (arg.rfind("--bulletins=", 0) == 0 && arg.size() > 12) {
      bulletins = arg.substr(12);
    } else {
      std::fprintf(stderr, "nightly: unknown option %s\n", argv[i]);
      Usage(stderr);
      return 2;
    }
  }
  nightly::Environment env{std::cout, std::cerr, door::SystemClock(), gamefiles::SystemRandom()};
  env.clearScreen = ::isatty(STDOUT_FILENO) == 1;
  env.bulletinsDir = bulletins;
  return nightly::RunNightly(env);
}
