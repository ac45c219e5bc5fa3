// The mansion: 10 x 10 cells addressed (Vertical, Horizontal), row 1 the
// north edge, column 1 the west edge. "h" is hallway.
#pragma once

#include <array>
#include <string_view>

namespace game {

inline constexpr std::string_view kHallway = "h";

inline constexpr std::array<std::array<std::string_view, 10>, 10> kMansionMap = {{
    {"Library", "h", "h", "h", "Trophy Room", "h", "h", "Billard Room", "h", "Study"},
    {"h", "h", "h", "h", "h", "h", "h", "h", "h", "h"},
    {"h", "h", "Art Gallery", "h", "h", "h", "h", "h", "h", "Guest Room"},
    {"h", "h", "h", "h", "h", "h", "h", "h", "h", "h"},
    {"Living Room", "h", "h", "h", "h", "h", "h", "h", "h", "Closet"},
    {"h", "h", "h", "h", "Dining Room", "h", "h", "h", "h", "Master Bedroom"},
    {"h", "h", "h", "h", "h", "h", "h", "h", "h", "h"},
    {"h", "h", "h", "h", "Kitchen", "Pantry", "h", "Nursery", "h", "h"},
    {"h", "h", "h", "h", "h", "h", "h", "h", "h", "h"},
    {"Bathroom", "h", "h", "Coat Room", "Foyer", "h", "h", "h", "Bedroom", "Bathroom"},
}};

// The cell's text for 1-based coordinates.
constexpr std::string_view MapCell(int vertical, int horizontal) {
  return kMansionMap[vertical - 1][horizontal - 1];
}

}  // namespace game
