// restart: writes a new mystery into the game directory (the working
// directory). Prints nothing on success: the game runs it while a caller is
// on standard output.
#include <cstdio>
#include <cstring>

#include "gamefiles/random_draw.h"
#include "restart/restart.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "Usage: restart\n"
          "Starts a new mystery in the game directory (the working directory): a new\n"
          "solution, weapons and suspects, day 1, no teams, every player back in the\n"
          "Foyer with a clean notebook. Players, messages and the Hall of Fame stay.\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("restart %s\n", SLEUTHER_VERSION);
      return 0;
    }
    std::fprintf(stderr, "restart: unknown option %s (try --help)\n", argv[i]);
    return 2;
  }
  gamefiles::Status status = restart::NewMystery(gamefiles::SystemRandom());
  if (!status.ok()) {
    std::fprintf(stderr, "restart: %s: %s\n", status.file.c_str(), status.reason.c_str());
    return 1;
  }
  return 0;
}
