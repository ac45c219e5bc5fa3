/*
 * Hands the command line to RunSetupProgram and returns its exit status.
 */
#include "setup/program.h"

int main(int argc, char** argv) { return setup::RunSetupProgram(argc, argv); }
