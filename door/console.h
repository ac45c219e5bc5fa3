// The sysop's local screen and keyboard: a terminal in raw mode whose rows
// 1 to W (24) are a scroll region that mirrors the call, with the status
// area below it written cell by cell with absolute positioning (the cursor
// saved and restored around each write), and whose keys come decoded as PC
// keys. On a terminal shorter than 25 rows the status area keeps to the
// bottom rows and the text window gives up the difference.
//
// Writing to it never waits: what a stalled terminal cannot take waits up
// to a bound, beyond which it is dropped, and once the terminal takes bytes
// again its whole screen is redrawn from a model of what it should show.
#pragma once

#include <termios.h>

#include <array>
#include <deque>
#include <string>
#include <string_view>

#include "door/console_output.h"
#include "door/console_screen.h"
#include "door/keys.h"
#include "door/local_echo.h"

namespace door {

struct ConsoleOptions {
  bool utf8 = false;     // the terminal shows UTF-8: bytes 128-255 are translated
  bool ownsFds = false;  // Restore closes the descriptors
  int windowRows = 24;   // last row of the mirrored text window
};

class Console {
 public:
  static constexpr int kRows = 25, kColumns = 80;

  Console(int inFd, int outFd, const ConsoleOptions& options);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // The keyboard's descriptor to wait on; -1 once the terminal has gone.
  int InputFd() const;
  bool Gone() const { return gone_; }
  // Output waits for the terminal (bytes pending, or a redraw): the
  // descriptor to wait on for room (POLLOUT), else -1.
  int OutputFdToWaitOn() const;
  // Writes what waits, as far as the terminal takes it now; a redraw once
  // it takes bytes again after a stall.
  void Pump();
  // Bytes waiting for the terminal (for tests: they stay bounded).
  std::size_t PendingBytes() const { return output_.PendingBytes(); }

  // The mirrored call (no form feeds: Clear is the door's form feed).
  void Echo(std::string_view text);
  // The whole screen cleared, cursor at row 1, column 1.
  void Clear();
  // Characters into screen cells from (row, column) on; beyond column 80
  // nothing is shown. PutText keeps the cells' colours.
  void PutText(int row, int column, std::string_view text);
  void PutAttrText(int row, int column, std::string_view text, int attribute);
  void MoveCursor(int row, int column);

  // Reads what has been typed, without waiting (beyond the escape delay
  // after an ESC).
  void Receive();
  bool HasKey() const { return !keys_.empty(); }
  const LocalKey& PeekKey() const { return keys_.front(); }
  LocalKey TakeKey();

  // The whole screen written again from the model of what it should show.
  void RedrawWhole();

  // The sysop's shell ($SHELL, else /bin/sh) on this terminal with its
  // normal modes and whole-screen scrolling, the cursor at `cursorRow`;
  // back to raw mode and the text window afterwards.
  void RunShell(int cursorRow);

  // Gives the terminal back: normal modes, whole-screen scrolling, the
  // cursor below the status area.
  void Restore();

 private:
  // How long the end of a call waits for the terminal to take the hand-back
  // (whole-screen scrolling, normal colours), and the shell for the screen
  // before it: the caller waits for neither.
  static constexpr int kHandBackWaitMs = 200;
  static constexpr int kShellWaitMs = 1000;

  struct Cell {
    char ch = ' ';
    unsigned char attr = 7;
    bool dirty = false;
  };
  void Start();
  // Everything for the terminal goes through here, in code page 437: into
  // the screen model, then out (translated to UTF-8 on a UTF-8 terminal).
  void Emit(std::string_view bytes);
  void Send(std::string_view bytes);
  void FlushStatus();
  bool InStatusArea(int row) const { return row > options_.windowRows && row <= kRows; }
  Cell& At(int row, int column) { return cells_[row - options_.windowRows - 1][column - 1]; }

  int in_, out_;
  ConsoleOptions options_;
  int screenRows_ = kRows;  // rows the terminal has (25 when it cannot say)
  int shift_ = 0;           // rows the status area moves up on a short terminal
  int TextRows() const { return options_.windowRows - shift_; }
  struct termios saved_ {};
  bool raw_ = false;
  bool gone_ = false;
  bool restored_ = false;
  LocalEcho echo_;
  ConsoleOutput output_;
  ConsoleScreen screen_;
  bool redrawDue_ = false;  // output was dropped: the terminal needs the whole screen
  KeyDecoder decoder_;
  std::deque<LocalKey> keys_;
  std::array<std::array<Cell, kColumns>, kRows> cells_{};  // rows below the window
  bool statusPending_ = false;
};

}  // namespace door
