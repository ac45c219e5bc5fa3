// sleuther: the game door. The door's start-up reads the command line and
// the drop file and shows the welcome screen; the game takes over from there.
#include "door/door.h"
#include "game/commands.h"

int main(int argc, char** argv) {
  return door::RunDoor(argc, argv, [](door::Door& d, const door::CommandLine& commandLine) {
    game::GameOptions options;
    options.bulletinsDir = commandLine.bulletinsDir;
    game::RunGame(d, options);
  });
}
