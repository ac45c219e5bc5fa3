// What the game directory must hold after the callers have gone: every data
// file whole and readable, the weapons all there once each, each caller's
// last save, the teams and notes as the callers left them, no lock held and
// no stray file.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/stress/world.h"

namespace stress {

// The bytes of every file in the directory, by name.
std::map<std::string, std::string> Snapshot(const std::string& dir);

// Every fault found, one line each; empty when the directory is sound.
// `untouched` holds files the visits never write, as they were before.
std::vector<std::string> CheckGameDir(const std::string& dir, const World& world,
                                      const std::map<std::string, std::string>& untouched);

}  // namespace stress
