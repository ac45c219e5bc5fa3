// sleuther: the game door. The door's start-up reads the command line and
// the drop file and shows the welcome screen; the game takes over from there.
// With --check no door is started at all: the sysop gets a report instead.
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

// The minutes of a board's caller when sleuther.cfg gives none.
constexpr int kRloginDefaultMinutes = 60;

// A door game server answers strangers: it never does so as root. Started
// as root (inetd, a unit without User=) it works as the game directory's
// owner, as the daily run does.
bool GiveUpRoot(const door::CommandLine& commandLine) {
  gamefiles::Status owner = gamefiles::ActAsGameDirectoryOwner(commandLine.allowSharedDir);
  if (!owner.ok()) {
    std::cerr << "sleuther --rlogin: " << owner.file << ": " << owner.reason << "\n";
    return false;
  }
  if (::geteuid() == 0) {
    std::cerr << "sleuther --rlogin: will not serve callers as root; give the game directory "
                 "to the user the game runs as (chown -R USER DIR)\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  door::ParsedCommandLine parsed = door::ParseCommandLine(argc, argv);
  if (parsed.error.empty() && !parsed.options.directory.empty() && ::chdir(parsed.options.directory.c_str()) != 0) {
    std::cerr << "sleuther: --directory " << parsed.options.directory << ": " << std::strerror(errno) << "\n";
    return 1;
  }
  if (parsed.error.empty() && !parsed.help && !parsed.version && parsed.options.check) {
    std::string refused = EnterGameDirectory(parsed.options);
    if (!refused.empty()) {
      std::cerr << refused << "\n";
      return 1;
    }
    return game::RunCheck(parsed.options, std::cout, std::cerr);
  }
  if (parsed.error.empty() && !parsed.help && !parsed.version && parsed.options.rlogin &&
      !GiveUpRoot(parsed.options)) {
    return 1;
  }
  return door::RunDoor(
      argc, argv,
      [](door::Door& d, const door::CommandLine& commandLine) {
        game::GameOptions options;
        options.bulletinsDir = commandLine.bulletinsDir;
        options.restartProgram = commandLine.restartProgram;
        options.allowSharedDir = commandLine.allowSharedDir;
        if (commandLine.rlogin) options.minutesWhenNotConfigured = kRloginDefaultMinutes;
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
