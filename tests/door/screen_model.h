// A small terminal model for reading what the local console was sent: the
// characters and PC colour attributes of an 80 x 25 screen after the bytes,
// with the scroll region, cursor save and restore, and autowrap of a VT100.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sleuther_test {

// Byte takes the stream one byte at a time through a three-state parser whose state outlives each
// Feed call, so an escape sequence may be split between calls. Printable bytes go to Put, finished
// control sequences to Csi. Rows and columns count from 1.
class ScreenModel {
 public:
  explicit ScreenModel(int rows = 25, int columns = 80)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)), bottom_(rows) {}

  void Feed(std::string_view bytes) {
    for (char ch : bytes) Byte(static_cast<unsigned char>(ch));
  }

  // Row r (1-based) as text, trailing blanks kept.
  std::string Row(int r) const {
    std::string s;
    for (int c = 1; c <= columns_; ++c) s += At(r, c).ch;
    return s;
  }
  // The PC attribute (foreground + 16 x background, bright adds 8) of a cell.
  int Attribute(int r, int c) const { return At(r, c).attr; }
  // Row 25 after each status write (a cursor restore), in order, repeats
  // left out: what the sysop saw on the status row over time.
  const std::vector<std::string>& StatusHistory() const { return history_; }
  bool StatusShowed(std::string_view text) const {
    for (const std::string& row : history_)
      if (row.find(text) != std::string::npos) return true;
    return false;
  }
  int CursorRow() const { return row_; }
  int CursorColumn() const { return col_; }

 private:
  struct Cell {
    char ch = ' ';
    int attr = 7;
  };
  // Row by row storage: with 80 columns, row 2 column 1 is index 80. Nothing checks the range
  // here, so callers keep r and c on the screen.
  const Cell& At(int r, int c) const { return cells_[static_cast<std::size_t>((r - 1) * columns_ + (c - 1))]; }
  Cell& At(int r, int c) { return cells_[static_cast<std::size_t>((r - 1) * columns_ + (c - 1))]; }

  int Attr() const {
    // ANSI and PC colours number red and blue the other way round. Bold 33 on 44 gives 6 + 8 + 16
    // x 1 = 30.
    static const int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsiToPc[fg_] + (bold_ ? 8 : 0) + 16 * kAnsiToPc[bg_];
  }

  void ScrollUp() {
    // Copies from the top down, so each row is read before it is overwritten. Rows outside top_ to
    // bottom_ stay as they are.
    for (int r = top_; r < bottom_; ++r)
      for (int c = 1; c <= columns_; ++c) At(r, c) = At(r + 1, c);
    for (int c = 1; c <= columns_; ++c) At(bottom_, c) = Cell{' ', Attr()};
  }
  void LineFeed() {
    // Only the bottom margin scrolls. With a region of 1 to 24, a line feed on row 25 does
    // nothing, which keeps the status row in place.
    if (row_ == bottom_) {
      ScrollUp();
    } else if (row_ < rows_) {
      ++row_;
    }
  }
  void Put(char ch) {
    // The wrap waits for the next character: after a write in column 80 the cursor stays there, so
    // filling the last cell does not scroll by itself.
    if (wrapPending_) {
      col_ = 1;
      LineFeed();
      wrapPending_ = false;
    }
    At(row_, col_) = Cell{ch, Attr()};
    if (col_ == columns_) {
      wrapPending_ = true;
    } else {
      ++col_;
    }
  }
  int Param(std::size_t i, int fallback) const {
    // A parameter of 0 counts as left out, so ESC[0A moves up one row like ESC[A.
    return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
  }
  void Clamp() {
    if (row_ < 1) row_ = 1;
    if (row_ > rows_) row_ = rows_;
    if (col_ < 1) col_ = 1;
    if (col_ > columns_) col_ = columns_;
  }

  void Csi(char final) {
    wrapPending_ = false;
    switch (final) {
      case 'H':
      case 'f':
        row_ = Param(0, 1);
        col_ = Param(1, 1);
        break;
      // Adding the parameter back gives the starting row: the margin stops only a cursor that
      // began at or below it. With top_ 5, four up from row 7 gives 3, then 5.
      case 'A': row_ -= Param(0, 1); if (row_ < top_ && row_ + Param(0, 1) >= top_) row_ = top_; break;
      case 'B': row_ += Param(0, 1); if (row_ > bottom_ && row_ - Param(0, 1) <= bottom_) row_ = bottom_; break;
      case 'C': col_ += Param(0, 1); break;
      case 'D': col_ -= Param(0, 1); break;
      case 'J':
        if (Param(0, 0) == 2) {
          for (Cell& c : cells_) c = Cell{' ', Attr()};
        } else {
          for (int c = col_; c <= columns_; ++c) At(row_, c) = Cell{' ', Attr()};
          for (int r = row_ + 1; r <= rows_; ++r)
            for (int c = 1; c <= columns_; ++c) At(r, c) = Cell{' ', Attr()};
        }
        break;
      case 'K':
        for (int c = col_; c <= columns_; ++c) At(row_, c) = Cell{' ', Attr()};
        break;
      case 'm':
        // ESC[m without parameters is a reset, the same as ESC[0m.
        if (params_.empty()) params_.push_back(0);
        for (int p : params_) {
          if (p == 0) {
            fg_ = 7;
            bg_ = 0;
            bold_ = false;
          } else if (p == 1) {
            bold_ = true;
          } else if (p >= 30 && p <= 37) {
            fg_ = p - 30;
          } else if (p >= 40 && p <= 47) {
            bg_ = p - 40;
          }
        }
        break;
      case 'r':
        top_ = Param(0, 1);
        bottom_ = Param(1, rows_);
        row_ = 1;
        col_ = 1;
        break;
      case 's': Save(); break;
      case 'u': Restore(); break;
      default: break;
    }
    // Brings the cursor back on the screen before any cell is touched: ESC[99;1H ends on row 25.
    Clamp();
  }
  // The order must match Restore and the initial saved_, which sends a restore without a save to
  // the home position in colour 7 on 0. ESC 7 and ESC[s share this one slot.
  void Save() { saved_ = {row_, col_, fg_, bg_, bold_ ? 1 : 0}; }
  void Restore() {
    row_ = saved_[0];
    col_ = saved_[1];
    fg_ = saved_[2];
    bg_ = saved_[3];
    bold_ = saved_[4] != 0;
    wrapPending_ = false;
  }

  void Byte(unsigned char b) {
    switch (state_) {
      case State::Ground:
        if (b == 0x1b) {
          state_ = State::Escape;
        } else if (b == '\r') {
          col_ = 1;
          wrapPending_ = false;
        } else if (b == '\n') {
          LineFeed();
          wrapPending_ = false;
        } else if (b == '\b') {
          if (col_ > 1) --col_;
          wrapPending_ = false;
        } else if (b >= 0x20) {
          Put(static_cast<char>(b));
        }
        break;
      case State::Escape:
        if (b == 0x1b) break;  // ESC again starts afresh
        if (b == '[') {
          state_ = State::Csi;
          params_.clear();
          current_ = -1;
        } else {
          if (b == '7') Save();
          if (b == '8') {
            Restore();
            // Only ESC 8 records the row, not ESC[u. Just neighbouring repeats are left out: A, A,
            // B, A is kept as A, B, A.
            if (history_.empty() || history_.back() != Row(rows_)) history_.push_back(Row(rows_));
          }
          state_ = State::Ground;
        }
        break;
      case State::Csi:
        if (b >= '0' && b <= '9') {
          current_ = (current_ < 0 ? 0 : current_) * 10 + (b - '0');
        } else if (b == ';') {
          params_.push_back(current_ < 0 ? 0 : current_);
          current_ = -1;
        } else if (b >= 0x40 && b <= 0x7e) {
          // ESC[m leaves the list empty, while ESC[5;H gives 5 and 0, because a semicolon promises
          // another parameter.
          if (current_ >= 0 || !params_.empty()) params_.push_back(current_ < 0 ? 0 : current_);
          Csi(static_cast<char>(b));
          state_ = State::Ground;
        } else if (b == 0x1b) {
          state_ = State::Escape;  // a sequence broken off: the new one counts
        }
        break;
    }
  }

  enum class State { Ground, Escape, Csi };
  int rows_, columns_;
  std::vector<Cell> cells_;
  int row_ = 1, col_ = 1;
  int top_ = 1, bottom_;
  int fg_ = 7, bg_ = 0;
  bool bold_ = false;
  bool wrapPending_ = false;
  std::vector<int> saved_ = {1, 1, 7, 0, 0};
  State state_ = State::Ground;
  std::vector<int> params_;
  // -1 means no digit yet, which tells an empty parameter from a typed 0.
  int current_ = -1;
  std::vector<std::string> history_;
};

}  // namespace sleuther_test
