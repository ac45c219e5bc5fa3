// What the local console's terminal shows, worked out from the bytes the
// console sends it: characters (code page 437) and PC colour attributes of
// every cell, the cursor, the saved cursor and the scroll region, as a VT100
// with ANSI colours keeps them. When the terminal could not take everything
// (a stalled sysop's terminal), Redraw gives the bytes that bring it back to
// this screen in one piece.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace door {

class ConsoleScreen {
 public:
  explicit ConsoleScreen(int rows = 25, int columns = 80);

  // Bytes as sent to the terminal, before any UTF-8 translation.
  void Feed(std::string_view bytes);
  // From any state of the terminal (even inside a broken-off sequence, as
  // it starts with ESC): the whole screen, the saved cursor, the scroll
  // region, then the cursor and the colours where they stand.
  std::string Redraw() const;

  // For tests: row r (1-based) as text, a cell's PC attribute, the cursor.
  std::string Row(int r) const;
  int Attribute(int r, int c) const { return At(r, c).attr; }
  int CursorRow() const { return now_.row; }
  int CursorColumn() const { return now_.column; }

 private:
  struct Cell {
    unsigned char ch = ' ';
    unsigned char attr = 7;
  };
  // Cursor and graphic rendition, as DECSC saves them.
  struct Pen {
    int row = 1, column = 1;
    int fg = 7, bg = 0;  // PC colour numbers 0 to 7
    bool bold = false, blink = false, reverse = false;
  };
  enum class State { Ground, Escape, EscapeIntermediate, Csi };

  Cell& At(int r, int c) { return cells_[static_cast<std::size_t>((r - 1) * columns_ + (c - 1))]; }
  const Cell& At(int r, int c) const {
    return cells_[static_cast<std::size_t>((r - 1) * columns_ + (c - 1))];
  }
  static unsigned char AttributeOf(const Pen& p);
  static std::string Rendition(const Pen& p);
  Cell Blank() const { return Cell{' ', AttributeOf(now_)}; }

  void Byte(unsigned char b);
  void Control(unsigned char b);
  void Print(unsigned char b);
  void EscapeFinal(unsigned char b);
  void CsiFinal(unsigned char b);
  void Rendition();
  int Param(std::size_t i, int fallback) const;

  void LineFeed();
  void ReverseLineFeed();
  void ScrollUp(int top, int bottom, int n);
  void ScrollDown(int top, int bottom, int n);
  void EraseCells(int row, int from, int to);
  void ClampCursor();

  int rows_, columns_;
  std::vector<Cell> cells_;
  Pen now_, saved_;
  bool wrapPending_ = false;
  int top_ = 1, bottom_;
  State state_ = State::Ground;
  std::vector<int> params_;
  bool privateMarker_ = false;
};

}  // namespace door
