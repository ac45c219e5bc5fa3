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

namespace {

// Root acts as the game directory's owner before the first file of the
// directory is opened; empty when that is done or not needed.
std::string EnterGameDirectory(const door::CommandLine& commandLine) {
  gamefiles::Status status = gamefiles::ActAsGameDirectoryOwner(commandLine.allowSharedDir);
  if (status.ok()) return "";
  return "sleuther: " + status.file + ": " + status.reason;
}

}  // namespace

int main(int argc, char** argv) {
  door::ParsedCommandLine parsed = door::ParseCommandLine(argc, argv);
  if (parsed.error.empty() && !parsed.help && !parsed.version && parsed.options.check) {
    std::string refused = EnterGameDirectory(parsed.options);
    if (!refused.empty()) {
      std::cerr << refused << "\n";
      return 1;
    }
    return game::RunCheck(parsed.options, std::cout, std::cerr);
  }
  return door::RunDoor(
      argc, argv,
      [](door::Door& d, const door::CommandLine& commandLine) {
        game::GameOptions options;
        options.bulletinsDir = commandLine.bulletinsDir;
        options.restartProgram = commandLine.restartProgram;
        options.allowSharedDir = commandLine.allowSharedDir;
        game::RunGame(d, options);
      },
      // A host started the door in the wrong directory: the sysop learns
      // which, and nothing is made there (not even the lock file).
      [] {
        std::string why = gamefiles::WhyNotAGameDirectory();
        return why.empty() ? why : "sleuther: " + why;
      },
      EnterGameDirectory);
}
