// The eleven weapons and eleven suspects of every mystery. Their numbers are
// the notebook's: weapons 1 to 11, suspects 12 to 22.
#pragma once

#include <array>
#include <string_view>

namespace game {

inline constexpr std::array<std::string_view, 11> kWeaponNames = {
    "Keyboard Cable",  "Chip Puller",       "Soldering Iron",
    "Coprocessor Removal Tool", "Hard Disk", "IBM A/T Case",
    "Screwdriver",     "Rom Inserter",      "Shorted out Power Cord",
    "Mac CRT Discharger", "BFH"};

inline constexpr std::array<std::string_view, 11> kSuspectNames = {
    "Larry Laserjet", "Katie Keyboard", "Peter Procom",  "Quigly Quantum",
    "Cory Cumulus",   "Eliza Epson",    "Tommy Toshiba", "Dennis Dell",
    "Veronica Vax",   "Diane Dec",      "Snidely Sysdyne"};

}  // namespace game
