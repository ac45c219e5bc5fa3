#include "setup/terminal_codes.h"

#include <array>

namespace setup::codes {

namespace {

// ANSI colour number of each PC colour 0 to 7 (blue and red, cyan and brown
// swap places).
constexpr std::array<int, 8> kAnsiOfPc{0, 4, 2, 6, 1, 5, 3, 7};

int Foreground(int pc) { return (pc & 8 ? 90 : 30) + kAnsiOfPc[static_cast<std::size_t>(pc & 7)]; }
int Background(int pc) { return (pc & 8 ? 100 : 40) + kAnsiOfPc[static_cast<std::size_t>(pc & 7)]; }

}  // namespace

std::string SetColours(Colours colours) {
  return "\x1b[" + std::to_string(Foreground(colours.fg)) + ";" +
         std::to_string(Background(colours.bg)) + "m";
}

}  // namespace setup::codes
