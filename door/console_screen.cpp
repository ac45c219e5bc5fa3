/*
 * Interprets the bytes meant for a terminal and keeps the resulting cells, cursor, colours and
 * scroll region. Feed passes each byte to the state machine in Byte, which prints it, obeys it as
 * a control character or gathers an escape sequence for EscapeFinal or CsiFinal. The state lasts
 * between calls, so a sequence may be split over two Feeds. Rows and columns count from 1, and the
 * cursor must stay inside the screen because At checks no bounds. Redraw turns the model back into
 * bytes.
 */
#include "door/console_screen.h"

#include <algorithm>

#include "door/terminal_codes.h"

namespace door {

namespace {

constexpr unsigned char kEsc = 0x1b;
// ANSI colour numbers (red 1, green 2, yellow 3, blue 4 ...) to PC ones.
constexpr int kAnsiToPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::size_t kMostParams = 16;
constexpr int kLargestParam = 9999;

bool IsFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

}  // namespace

// At least one row and column, so that the cursor's ranges are never empty. cells_ and bottom_ are
// computed from rows_ and columns_, which must therefore stay declared before them.
ConsoleScreen::ConsoleScreen(int rows, int columns)
    : rows_(rows < 1 ? 1 : rows),
      columns_(columns < 1 ? 1 : columns),
      cells_(static_cast<std::size_t>(rows_ * columns_)),
      bottom_(rows_) {}

// Reverse is resolved here by swapping the colours, while bold and blink stay with their own bits.
// Foreground 7 on background 1, bold and reversed, gives 1 | 8 | 7 << 4 = 0x79.
unsigned char ConsoleScreen::AttributeOf(const Pen& p) {
  int fg = p.fg, bg = p.bg;
  if (p.reverse) std::swap(fg, bg);
  int attr = fg | (p.bold ? 8 : 0) | (bg << 4) | (p.blink ? 128 : 0);
  return static_cast<unsigned char>(attr);
}

// Unlike AttributeOf, leaves the colours unswapped and passes reverse on separately, so that the
// terminal can still turn it off later.
std::string ConsoleScreen::Rendition(const Pen& p) {
  int attr = p.fg | (p.bold ? 8 : 0) | (p.bg << 4) | (p.blink ? 128 : 0);
  return codes::PcAttribute(attr, p.reverse);
}

void ConsoleScreen::Feed(std::string_view bytes) {
  for (char ch : bytes) Byte(static_cast<unsigned char>(ch));
}

void ConsoleScreen::Byte(unsigned char b) {
  switch (state_) {
    case State::Ground:
      if (b == kEsc) {
        state_ = State::Escape;
      } else if (b < 0x20 || b == 0x7f) {
        Control(b);
      } else {
        Print(b);
      }
      return;
    case State::Escape:
      if (b == '[') {
        state_ = State::Csi;
        params_.clear();
        // -1 marks a parameter not given. Having one from the start keeps back() valid for the
        // first digit, and lets a bare CSI m run Rendition's loop once, as a reset.
        params_.push_back(-1);
        privateMarker_ = false;
      } else if (b >= 0x20 && b <= 0x2f) {
        state_ = State::EscapeIntermediate;  // a character set choice and the like
      } else if (b == kEsc) {
        // ESC again starts afresh
      } else {
        state_ = State::Ground;
        if (b >= 0x30 && b <= 0x7e) EscapeFinal(b);
      }
      return;
    case State::EscapeIntermediate:
      if (b == kEsc) {
        state_ = State::Escape;
      } else if (b < 0x20 || b > 0x2f) {
        state_ = State::Ground;
      }
      return;
    case State::Csi:
      if (b >= '0' && b <= '9') {
        int& p = params_.back();
        // The cap is applied at each digit, so a long run of digits cannot overflow the int.
        p = std::min((p < 0 ? 0 : p) * 10 + (b - '0'), kLargestParam);
      } else if (b == ';') {
        if (params_.size() < kMostParams) params_.push_back(-1);
      } else if (b >= 0x3c && b <= 0x3f) {
        privateMarker_ = true;
      } else if (IsFinal(b)) {
        state_ = State::Ground;
        // Private sequences are read to their end, so their bytes are not printed, but they change
        // nothing in the model.
        if (!privateMarker_) CsiFinal(b);
      } else if (b == kEsc) {
        state_ = State::Escape;
      } else if (b < 0x20 || b >= 0x7f) {
        state_ = State::Ground;  // broken off: the byte counts on its own
        Byte(b);
      }
      return;
  }
}

void ConsoleScreen::Control(unsigned char b) {
  switch (b) {
    case '\r':
      now_.column = 1;
      wrapPending_ = false;
      break;
    case '\n':
    case '\v':
    case '\f':
      LineFeed();
      break;
    case '\b':
      if (now_.column > 1) --now_.column;
      wrapPending_ = false;
      break;
    case '\t':
      // Stops lie at columns 1, 9, 17 and so on: from column 8, 7 / 8 * 8 + 9 = 9; from column 9
      // it is 17. From column 80 the sum is 81, held to the last column.
      now_.column = std::min(columns_, (now_.column - 1) / 8 * 8 + 9);
      wrapPending_ = false;
      break;
    default:
      break;  // bell and the rest show nothing
  }
}

void ConsoleScreen::Print(unsigned char b) {
  // The wrap is put off until another character comes. Filling the last column of the bottom row
  // therefore does not scroll by itself, and a carriage return in between cancels the wrap.
  if (wrapPending_) {
    now_.column = 1;
    LineFeed();
  }
  At(now_.row, now_.column) = Cell{b, AttributeOf(now_)};
  if (now_.column == columns_) {
    wrapPending_ = true;
  } else {
    ++now_.column;
  }
}

void ConsoleScreen::EscapeFinal(unsigned char b) {
  switch (b) {
    case '7':
      saved_ = now_;
      break;
    case '8':
      now_ = saved_;
      wrapPending_ = false;
      break;
    case 'D':
      LineFeed();
      break;
    case 'E':
      now_.column = 1;
      LineFeed();
      break;
    case 'M':
      ReverseLineFeed();
      break;
    default:
      break;
  }
}

// Zero counts as not given, so CSI 0 C moves one column just as CSI C does. Callers that need a
// true 0, such as the erase modes, pass 0 as the fallback.
int ConsoleScreen::Param(std::size_t i, int fallback) const {
  return i < params_.size() && params_[i] > 0 ? params_[i] : fallback;
}

void ConsoleScreen::CsiFinal(unsigned char b) {
  wrapPending_ = false;
  int n = Param(0, 1);
  switch (b) {
    case 'A':
      // A cursor at or below the top margin stops there; one already above it may go on to row 1.
      // With the region 5 to 20, row 7 up 4 gives 5, but row 4 up 2 gives 2. The next case mirrors
      // this at the bottom margin.
      now_.row = (now_.row >= top_ && now_.row - n < top_) ? top_ : now_.row - n;
      break;
    case 'B':
      now_.row = (now_.row <= bottom_ && now_.row + n > bottom_) ? bottom_ : now_.row + n;
      break;
    case 'C':
      now_.column += n;
      break;
    case 'D':
      now_.column -= n;
      break;
    case 'E':
      now_.row += n;
      now_.column = 1;
      break;
    case 'F':
      now_.row -= n;
      now_.column = 1;
      break;
    case 'G':
      now_.column = n;
      break;
    case 'd':
      now_.row = n;
      break;
    case 'H':
    case 'f':
      now_.row = Param(0, 1);
      now_.column = Param(1, 1);
      break;
    case 'J': {
      int mode = Param(0, 0);
      if (mode == 0) {
        EraseCells(now_.row, now_.column, columns_);
        for (int r = now_.row + 1; r <= rows_; ++r) EraseCells(r, 1, columns_);
      } else if (mode == 1) {
        for (int r = 1; r < now_.row; ++r) EraseCells(r, 1, columns_);
        EraseCells(now_.row, 1, now_.column);
      } else {
        for (int r = 1; r <= rows_; ++r) EraseCells(r, 1, columns_);
      }
      break;
    }
    case 'K': {
      int mode = Param(0, 0);
      EraseCells(now_.row, mode == 0 ? now_.column : 1, mode == 1 ? now_.column : columns_);
      break;
    }
    case 'X':
      // May reach past the last column; EraseCells clips it.
      EraseCells(now_.row, now_.column, now_.column + n - 1);
      break;
    case '@':
    case 'P': {
      int r = now_.row;
      std::vector<Cell> row(cells_.begin() + (r - 1) * columns_, cells_.begin() + r * columns_);
      int at = now_.column - 1;
      // No more cells than lie from the cursor to the row's end: at column 78 of 80, a count of 5
      // becomes 3. Without this the erase below would run past the end of the row.
      n = std::min(n, columns_ - at);
      if (b == '@') {
        row.insert(row.begin() + at, static_cast<std::size_t>(n), Blank());
      } else {
        row.erase(row.begin() + at, row.begin() + at + n);
        row.insert(row.end(), static_cast<std::size_t>(n), Blank());
      }
      // After an insert the row is longer than the screen; what lies past the last column is lost
      // here.
      for (int c = 1; c <= columns_; ++c) At(r, c) = row[static_cast<std::size_t>(c - 1)];
      break;
    }
    case 'L':
      // Inserting lines is a scroll of the part from the cursor down to the bottom margin, so rows
      // outside the region stay put. Outside the region it does nothing.
      if (now_.row >= top_ && now_.row <= bottom_) ScrollDown(now_.row, bottom_, n);
      break;
    case 'M':
      if (now_.row >= top_ && now_.row <= bottom_) ScrollUp(now_.row, bottom_, n);
      break;
    case 'S':
      ScrollUp(top_, bottom_, n);
      break;
    case 'T':
      ScrollDown(top_, bottom_, n);
      break;
    case 'm':
      Rendition();
      break;
    case 's':
      saved_ = now_;
      break;
    case 'u':
      now_ = saved_;
      break;
    case 'r': {
      int top = Param(0, 1), bottom = Param(1, rows_);
      if (bottom > rows_) bottom = rows_;
      // A region needs at least two rows. One that fails this leaves the margins as they were, yet
      // the cursor still goes home.
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
      }
      now_.row = 1;
      now_.column = 1;
      break;
    }
    default:
      break;
  }
  // The moves above may leave the screen; they are brought back here before anything uses the
  // cursor as an index.
  ClampCursor();
}

// Applies the parameters from left to right, so later ones win. An extended colour also steps over
// its arguments: in 38;5;196;1 the index skips to 196, and the loop then goes on with 1, bold.
void ConsoleScreen::Rendition() {
  for (std::size_t i = 0; i < params_.size(); ++i) {
    int p = params_[i] < 0 ? 0 : params_[i];
    if (p == 0) {
      // Pen holds the position as well as the colours, and a reset must not move the cursor.
      Pen keep = now_;
      now_ = Pen{};
      now_.row = keep.row;
      now_.column = keep.column;
    } else if (p == 1) {
      now_.bold = true;
    } else if (p == 22) {
      now_.bold = false;
    } else if (p == 5 || p == 6) {
      now_.blink = true;
    } else if (p == 25) {
      now_.blink = false;
    } else if (p == 7) {
      now_.reverse = true;
    } else if (p == 27) {
      now_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      now_.fg = kAnsiToPc[p - 30];
    } else if (p == 39) {
      now_.fg = 7;
    } else if (p >= 40 && p <= 47) {
      now_.bg = kAnsiToPc[p - 40];
    } else if (p == 49) {
      now_.bg = 0;
    } else if (p >= 90 && p <= 97) {
      now_.fg = kAnsiToPc[p - 90];
      now_.bold = true;
    } else if (p >= 100 && p <= 107) {
      now_.bg = kAnsiToPc[p - 100];
    } else if (p == 38 || p == 48) {
      // 256 colours or RGB: the PC has none of them; their arguments skipped.
      if (i + 1 < params_.size()) i += params_[i + 1] == 5 ? 2 : 4;
    }
  }
}

// Scrolls only when the cursor stands on the bottom margin. Below the region it steps down and
// stops at the last row: with a region of 1 to 24 on 25 rows, a line feed in row 25 moves nothing.
void ConsoleScreen::LineFeed() {
  wrapPending_ = false;
  if (now_.row == bottom_) {
    ScrollUp(top_, bottom_, 1);
  } else if (now_.row < rows_) {
    ++now_.row;
  }
}

void ConsoleScreen::ReverseLineFeed() {
  wrapPending_ = false;
  if (now_.row == top_) {
    ScrollDown(top_, bottom_, 1);
  } else if (now_.row > 1) {
    --now_.row;
  }
}

// Copies from the top down, so each row is read before it is overwritten. With rows 1 to 24 and n
// = 1, rows 2 to 24 move to 1 to 23 and row 24 is blanked. A count above the region's height just
// blanks it.
void ConsoleScreen::ScrollUp(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  for (int r = top; r <= bottom - n; ++r)
    for (int c = 1; c <= columns_; ++c) At(r, c) = At(r + n, c);
  for (int r = bottom - n + 1; r <= bottom; ++r) EraseCells(r, 1, columns_);
}

void ConsoleScreen::ScrollDown(int top, int bottom, int n) {
  n = std::min(n, bottom - top + 1);
  // From the bottom up, the reverse of ScrollUp, or the first row would be copied over all the
  // others.
  for (int r = bottom; r >= top + n; --r)
    for (int c = 1; c <= columns_; ++c) At(r, c) = At(r - n, c);
  for (int r = top; r < top + n; ++r) EraseCells(r, 1, columns_);
}

void ConsoleScreen::EraseCells(int row, int from, int to) {
  if (row < 1 || row > rows_) return;
  from = std::max(from, 1);
  to = std::min(to, columns_);
  // Blanks take the colours now in force, so erasing under a blue background leaves blue cells.
  for (int c = from; c <= to; ++c) At(row, c) = Blank();
}

void ConsoleScreen::ClampCursor() {
  now_.row = std::clamp(now_.row, 1, rows_);
  now_.column = std::clamp(now_.column, 1, columns_);
}

// Draws with the whole screen as scroll region and sets the real one afterwards. The order of the
// tail matters: setting a region homes the cursor, and saving needs the cursor and colours at
// their saved values first, so the current ones come last.
std::string ConsoleScreen::Redraw() const {
  std::string out = std::string(codes::kResetAttributes) + codes::kWholeScreenScrolls + codes::kClearScreen;
  for (int r = 1; r <= rows_; ++r) {
    // Trailing spaces in attribute 7 are left out, as the clear has already made them. Spaces with
    // another attribute are kept, since their background shows.
    int last = columns_;
    while (last >= 1 && At(r, last).ch == ' ' && At(r, last).attr == 7) --last;
    if (last < 1) continue;
    out += codes::CursorTo(r, 1);
    int attr = 7;
    for (int c = 1; c <= last; ++c) {
      const Cell& cell = At(r, c);
      if (cell.attr != attr) {
        attr = cell.attr;
        out += codes::PcAttribute(attr);
      }
      out += static_cast<char>(cell.ch);
    }
    // Each row starts out assuming attribute 7, so the terminal must be back at it.
    if (attr != 7) out += codes::kResetAttributes;
  }
  if (top_ != 1 || bottom_ != rows_) out += codes::ScrollRegion(top_, bottom_);
  out += codes::CursorTo(saved_.row, saved_.column) + Rendition(saved_) + codes::kSaveCursor;
  if (wrapPending_) {
    // The cursor waits beyond the last column: the last cell written again
    // puts it there.
    const Cell& cell = At(now_.row, columns_);
    out += codes::CursorTo(now_.row, columns_) + codes::PcAttribute(cell.attr) + static_cast<char>(cell.ch);
  } else {
    out += codes::CursorTo(now_.row, now_.column);
  }
  return out + Rendition(now_);
}

std::string ConsoleScreen::Row(int r) const {
  std::string s;
  for (int c = 1; c <= columns_; ++c) s += static_cast<char>(At(r, c).ch);
  return s;
}

}  // namespace door
