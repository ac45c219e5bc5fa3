// sleuther-admin: the sysop's tool (see admin/admin.h).
#include <iostream>
#include <string>
#include <vector>

#include "admin/admin.h"

// Hands RunAdmin the arguments without the program name and returns its result as the exit code.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  admin::Settings settings;
  settings.answers = &std::cin;
  return admin::RunAdmin(args, std::cout, std::cerr, settings);
}
