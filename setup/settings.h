// The four settings of the set-up form, where they come from (setup.dat)
// and where they go (the configuration file the game reads).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/status.h"

namespace setup {

struct SetupSettings {
  std::string SysopFirstName;
  std::string SysopLastName;
  std::string ReservedLine;
  std::string TimeLimitMinutes;
};

// Whole lines: a line ends at LF, one CR before it dropped; text after the
// last LF is a last line of its own.
std::vector<std::string> SplitWholeLines(std::string_view text);

// Reads the first four whole lines of setup.dat (found whatever the case of
// its name). Failed when the file is missing, unreadable or shorter.
gamefiles::Status ReadSetupFile(SetupSettings& settings);

// The value G stores for what the sysop typed: the answer as typed when its
// leading number lies from 10 to 90, else "60".
std::string TimeLimitFromAnswer(std::string_view answer);

// The four lines of the configuration file, in file order.
std::vector<std::string> ConfigLines(const SetupSettings& settings);

// Replaces the configuration file atomically with the four lines, each ended
// by CR LF, under the name the game finds it by.
gamefiles::Status WriteConfigFile(const SetupSettings& settings);

}  // namespace setup
