// A small terminal screen for tests: feeds it the bytes a program wrote (or
// what a terminal multiplexer captured with its colours) and reads back
// what stands in each cell, in which PC colours. It knows what the set-up
// program and a multiplexer's capture send: cursor positioning, clearing,
// the colour codes of the sixteen PC colours, CR, LF, BS and UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sleuther_test {

class AnsiScreen {
 public:
  static constexpr int kDefault = -1;  // the terminal's own colour

  struct Cell {
    std::string text = " ";  // one character, as UTF-8
    int fg = kDefault;
    int bg = kDefault;
  };

  AnsiScreen(int rows = 25, int columns = 80)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<unsigned char>(c));
  }

  int rows() const { return rows_; }
  // Rows and columns count from 1.
  const Cell& at(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  std::string Row(int row) const {
    std::string text;
    for (int column = 1; column <= columns_; ++column) text += at(row, column).text;
    return text;
  }
  // Row text from a column, `count` characters.
  std::string Text(int row, int column, int count) const {
    std::string text;
    for (int c = column; c < column + count && c <= columns_; ++c) text += at(row, c).text;
    return text;
  }
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  int fg() const { return fg_; }
  int bg() const { return bg_; }

 private:
  Cell& cell(int row, int column) {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }

  void Byte(unsigned char c) {
    if (state_ == State::Escape) {
      if (c == '[') {
        state_ = State::Csi;
        params_.clear();
      } else {
        state_ = State::Text;
      }
      return;
    }
    if (state_ == State::Csi) {
      if (c >= 0x40 && c <= 0x7e) {
        state_ = State::Text;
        Control(static_cast<char>(c));
      } else {
        params_ += static_cast<char>(c);
      }
      return;
    }
    if (utf8Left_ > 0) {
      pendingChar_ += static_cast<char>(c);
      if (--utf8Left_ == 0) Put(pendingChar_);
      return;
    }
    switch (c) {
      case 0x1b: state_ = State::Escape; return;
      case '\r': column_ = 1; return;
      case '\n': if (row_ < rows_) ++row_; return;
      case '\b': if (column_ > 1) --column_; return;
      default: break;
    }
    if (c >= 0xc0) {
      pendingChar_ = std::string(1, static_cast<char>(c));
      utf8Left_ = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : 1;
      return;
    }
    Put(std::string(1, static_cast<char>(c)));
  }

  void Put(const std::string& text) {
    if (column_ > columns_) {  // the pending wrap of the last column
      column_ = 1;
      if (row_ < rows_) ++row_;
    }
    Cell& target = cell(row_, column_);
    target.text = text;
    target.fg = fg_;
    target.bg = bg_;
    ++column_;
  }

  std::vector<int> Numbers() const {
    std::vector<int> numbers;
    std::string current;
    for (char ch : params_ + ";") {
      if (ch == ';') {
        numbers.push_back(current.empty() ? 0 : std::stoi(current));
        current.clear();
      } else if (ch >= '0' && ch <= '9') {
        current += ch;
      }
    }
    return numbers;
  }

  void Control(char final) {
    if (!params_.empty() && params_[0] == '?') return;  // modes such as the cursor's
    std::vector<int> n = Numbers();
    switch (final) {
      case 'H':
      case 'f':
        row_ = n.size() > 0 && n[0] > 0 ? n[0] : 1;
        column_ = n.size() > 1 && n[1] > 0 ? n[1] : 1;
        break;
      case 'J':
        if (n[0] == 2) {
          for (Cell& c : cells_) c = Cell{" ", fg_, bg_};
        }
        break;
      case 'm':
        for (int code : n) Attribute(code);
        break;
      default:
        break;
    }
  }

  // ANSI colour numbers back to the PC's.
  static int Pc(int ansi) {
    static constexpr int kPcOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kPcOfAnsi[ansi];
  }

  void Attribute(int code) {
    if (code == 0) {
      fg_ = bg_ = kDefault;
    } else if (code >= 30 && code <= 37) {
      fg_ = Pc(code - 30);
    } else if (code >= 90 && code <= 97) {
      fg_ = 8 + Pc(code - 90);
    } else if (code == 39) {
      fg_ = kDefault;
    } else if (code >= 40 && code <= 47) {
      bg_ = Pc(code - 40);
    } else if (code >= 100 && code <= 107) {
      bg_ = 8 + Pc(code - 100);
    } else if (code == 49) {
      bg_ = kDefault;
    }
  }

  enum class State { Text, Escape, Csi };

  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  int row_ = 1;
  int column_ = 1;
  int fg_ = kDefault;
  int bg_ = kDefault;
  State state_ = State::Text;
  std::string params_;
  std::string pendingChar_;
  int utf8Left_ = 0;
};

}  // namespace sleuther_test
