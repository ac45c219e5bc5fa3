// The fuzz targets that work on data files run in a scratch directory of
// their own (on a memory file system when there is one, as saves sync).
// Changing into it must not break the corpus and input paths on the command
// line, so relative ones are made absolute first. The directory goes again
// at a normal exit (a crash leaves it, to look at).
#pragma once

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzzing {

inline std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

inline void RemoveScratchDir() {
  std::error_code ignored;
  std::filesystem::remove_all(ScratchDir(), ignored);
}

inline void EnterScratchDir(int* argc, char*** argv, const char* name) {
  for (int i = 1; i < *argc; ++i) {
    char* arg = (*argv)[i];
    if (arg[0] == '-' || arg[0] == '/') continue;
    char full[PATH_MAX];
    if (realpath(arg, full)) (*argv)[i] = strdup(full);
  }
  std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  pattern += std::string("/sleuther-") + name + "-fuzz.XXXXXX";
  if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) std::abort();
  ScratchDir() = pattern;
  std::atexit(RemoveScratchDir);
}

}  // namespace fuzzing
