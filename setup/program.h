// The sleuinst program: the command line, setup.dat, the form on the local
// terminal, the configuration file and the hand-over to restart.
#pragma once

namespace setup {

// Returns the exit status; on Y it does not return but becomes restart.
int RunSetupProgram(int argc, char** argv);

}  // namespace setup
