/*
 * Stores the screen as an array of cells counted from 0, while callers count rows and columns from
 * 1. Fill goes through Put, so both share its clipping at the right edge.
 */
#include "setup/screen_grid.h"

#include <cassert>
#include <string>

namespace setup {

ScreenGrid::ScreenGrid(Colours colours) {
  for (auto& row : cells_) row.fill(Cell{' ', colours});
}

const Cell& ScreenGrid::at(int row, int column) const {
  assert(row >= 1 && row <= kRows && column >= 1 && column <= kColumns);
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

void ScreenGrid::Put(int row, int column, std::string_view cp437, Colours colours) {
  assert(row >= 1 && row <= kRows && column >= 1);
  auto& line = cells_[static_cast<std::size_t>(row - 1)];
  for (char ch : cp437) {
    // Text does not wrap: "abcd" at column 78 stores abc and drops d.
    if (column > kColumns) break;
    line[static_cast<std::size_t>(column - 1)] = Cell{static_cast<std::uint8_t>(ch), colours};
    ++column;
  }
}

void ScreenGrid::Fill(int row, int column, int count, std::uint8_t ch, Colours colours) {
  // A negative count becomes 0, since converting it to size_t would give a huge length.
  Put(row, column, std::string(static_cast<std::size_t>(count > 0 ? count : 0), static_cast<char>(ch)),
      colours);
}

}  // namespace setup
