// sleuther: the game door. The door's start-up reads the command line and
// the drop file and shows the welcome screen; the game takes over from there.
// With --check no door is started at all: the sysop gets a report instead.
#include <iostream>
#include <string>

#include "door/command_line.h"
#include "door/door.h"
#include "game/check.h"
#include "game/commands.h"
#include "gamefiles/game_directory.h"

int main(int argc, char** argv) {
  door::ParsedCommandLine parsed = door::ParseCommandLine(argc, argv);
  if (parsed.error.empty() && !parsed.help && !parsed.version && parsed.options.check) {
    return game::RunCheck(parsed.options, std::cout, std::cerr);
  }
  return door::RunDoor(
      argc, argv,
      [](door::Door& d, const door::CommandLine& commandLine) {
        game::GameOptions options;
        options.bulletinsDir = commandLine.bulletinsDir;
        game::RunGame(d, options);
      },
      // A host started the door in the wrong directory: the sysop learns
      // which, and nothing is made there (not even the lock file).
      [] {
        std::string why = gamefiles::WhyNotAGameDirectory();
        return why.empty() ? why : "sleuther: " + why;
      });
}
