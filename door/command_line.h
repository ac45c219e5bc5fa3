// The `sleuther` command line.
#pragma once

#include <string>

#include "door/door.h"
#include "door/dropfile.h"

namespace door {

// What a parse found besides the options themselves.
struct ParsedCommandLine {
  CommandLine options;
  bool help = false;
  bool version = false;
  std::string error;  // a bad option; empty when the line is good
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);

// Where the caller is for this command line and drop file: the --line
// value, else "fd:N" for a socket that DOOR32.SYS hands over, else "stdio";
// empty in local mode (no drop file and no --line).
std::string CallerLineName(const CommandLine& commandLine, const DropFile& dropFile);
std::string UsageText();

}  // namespace door
