// The `sleuther` command line.
#pragma once

#include <string>

#include "door/door.h"

namespace door {

// What a parse found besides the options themselves.
struct ParsedCommandLine {
  CommandLine options;
  bool help = false;
  bool version = false;
  std::string error;  // a bad option; empty when the line is good
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);
std::string UsageText();

}  // namespace door
