#include "door/terminal_codes.h"

namespace door::codes {

namespace {
// PC colour numbers (blue 1, green 2, cyan 3, red 4 ...) to ANSI colour
// numbers (red 1, green 2, yellow 3, blue 4 ...).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

std::string CursorBack(int n) { return "\x1b[" + std::to_string(n) + "D"; }

std::string CursorTo(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

std::string ScrollRegion(int top, int bottom) {
  return "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
}

std::string PcAttribute(int attribute, bool reverse) {
  int fg = attribute & 0x0F;
  int bg = (attribute >> 4) & 0x07;
  std::string s = "\x1b[0";
  if (fg & 8) s += ";1";
  if (attribute & 0x80) s += ";5";
  if (reverse) s += ";7";
  s += ";3" + std::to_string(kPcToAnsi[fg & 7]);
  s += ";4" + std::to_string(kPcToAnsi[bg]);
  return s + "m";
}

}  // namespace door::codes
