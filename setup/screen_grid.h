// A text screen held as cells: a code page 437 character with a PC
// foreground and background colour each. The form is built here first and
// only then sent to the terminal, so what it looks like can be checked
// without one.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace setup {

// The sixteen PC text colours, by their PC numbers.
enum PcColour : std::uint8_t {
  kBlack = 0,
  kBlue = 1,
  kGreen = 2,
  kCyan = 3,
  kRed = 4,
  kMagenta = 5,
  kBrown = 6,
  kLightGrey = 7,
  kDarkGrey = 8,
  kLightBlue = 9,
  kLightGreen = 10,
  kLightCyan = 11,
  kLightRed = 12,
  kLightMagenta = 13,
  kYellow = 14,
  kWhite = 15,
};

struct Colours {
  std::uint8_t fg = kBlack;
  std::uint8_t bg = kLightGrey;
  bool operator==(const Colours&) const = default;
};

struct Cell {
  std::uint8_t ch = ' ';
  Colours colours;
  bool operator==(const Cell&) const = default;
};

class ScreenGrid {
 public:
  static constexpr int kRows = 24;
  static constexpr int kColumns = 80;

  // Every cell a blank in `colours`.
  explicit ScreenGrid(Colours colours = {});

  // Rows and columns count from 1, as on the PC screen.
  const Cell& at(int row, int column) const;
  // Writes the characters from (row, column) on; what would pass column 80
  // is cut off.
  void Put(int row, int column, std::string_view cp437, Colours colours);
  void Fill(int row, int column, int count, std::uint8_t ch, Colours colours);

 private:
  std::array<std::array<Cell, kColumns>, kRows> cells_{};
};

}  // namespace setup
