/*
 * Drives the sysop's terminal in both directions. Output passes through Emit, which feeds the
 * screen model first and then lets Send translate and write it; when the output refuses bytes,
 * redrawDue_ holds further writes back until Pump can send the whole screen from the model. Text
 * for the status area goes into cells_ first, and FlushStatus writes the cells marked dirty.
 * Receive fills keys_ through the decoder, and TakeKey empties it. Once gone_ is set, Emit only
 * updates the model and Receive reads nothing.
 */
#include "door/console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "door/cp437.h"
#include "door/terminal_codes.h"
#include "door/terminal_modes.h"

namespace door {

namespace {
constexpr std::size_t kMaxQueuedKeys = 256;
constexpr int kBridgedGap = 8;
}  // namespace

Console::Console(int inFd, int outFd, const ConsoleOptions& options)
    : in_(inFd), out_(outFd), options_(options), echo_(options.windowRows), output_(outFd) {
  if (options_.windowRows < 1 || options_.windowRows >= kRows) options_.windowRows = kRows - 1;
  struct winsize ws {};
  if (ioctl(out_, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_row < kRows) {
    // With 20 rows shift_ is 5: the text window shrinks from 24 rows to 19, and status row 25 is
    // written on row 20.
    screenRows_ = ws.ws_row;
    shift_ = kRows - screenRows_;
    if (shift_ >= options_.windowRows) shift_ = options_.windowRows - 1;
  }
  echo_ = LocalEcho(TextRows());
  screen_ = ConsoleScreen(screenRows_, kColumns);
  decoder_.SetUtf8(options_.utf8);
  Start();
}

Console::~Console() { Restore(); }

void Console::Start() {
  if (isatty(in_)) raw_ = EnterRawMode(in_, saved_);
  for (auto& row : cells_) {
    // Dirty from the start, so that the first FlushStatus to write paints the whole area.
    for (Cell& c : row) c = Cell{' ', 7, true};
  }
  Emit(codes::ScrollRegion(1, TextRows()) + codes::kClearScreen + codes::kCursorHome);
}

int Console::InputFd() const { return gone_ ? -1 : in_; }

int Console::OutputFdToWaitOn() const {
  // A due redraw counts even with no bytes pending, since Pump has to be called when there is
  // room.
  return !gone_ && (output_.Pending() || redrawDue_) ? output_.Fd() : -1;
}

void Console::Emit(std::string_view bytes) {
  // The model is fed even while nothing can be sent, because the later redraw is made from it.
  screen_.Feed(bytes);
  if (gone_ || redrawDue_) return;  // the redraw will show it
  Send(bytes);
}

void Console::Send(std::string_view bytes) {
  bool taken;
  if (options_.utf8) {
    std::string wire;
    wire.reserve(bytes.size() + 16);
    for (char ch : bytes) {
      unsigned char b = static_cast<unsigned char>(ch);
      if (b >= 0x80) {
        wire += Cp437ToUtf8(b);
      } else {
        wire += ch;
      }
    }
    taken = output_.Write(wire);
  } else {
    taken = output_.Write(bytes);
  }
  if (!taken) redrawDue_ = true;
  if (output_.Broken()) gone_ = true;
}

void Console::Pump() {
  if (gone_) return;
  output_.Pump();
  if (output_.Broken()) gone_ = true;
  // The redraw waits until older bytes are out. The flag is cleared before Send, which sets it
  // again if the redraw is itself refused.
  if (!redrawDue_ || gone_ || output_.Pending() || !output_.Writable()) return;
  redrawDue_ = false;
  Send(screen_.Redraw());
}

void Console::RedrawWhole() {
  if (gone_) return;
  redrawDue_ = true;
  Pump();
}

void Console::Echo(std::string_view text) {
  if (gone_) return;
  Emit(echo_.Translate(text));
  if (echo_.TakeStatusDamaged()) {
    for (int r = options_.windowRows + 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) At(r, c).dirty = true;
    }
    statusPending_ = true;
  }
  if (statusPending_) FlushStatus();
}

void Console::Clear() {
  Emit(std::string(codes::kClearScreen) + codes::kCursorHome);
  for (int r = options_.windowRows + 1; r <= kRows; ++r) {
    for (int c = 1; c <= kColumns; ++c) At(r, c).dirty = true;
  }
  // Only marked here; the next Echo or status write paints the cells.
  statusPending_ = true;
}

void Console::PutText(int row, int column, std::string_view text) {
  if (!InStatusArea(row)) {
    // A cell of the text window: written at once, the cursor kept.
    if (row < 1 || row > TextRows() || column < 1 || column > kColumns || echo_.SaveOpen()) return;
    std::string_view shown = text.substr(0, static_cast<std::size_t>(kColumns - column + 1));
    Emit(codes::kSaveCursor + codes::CursorTo(row, column) + echo_.Translate(shown) + codes::kRestoreCursor);
    return;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c < 1) continue;
    if (c > kColumns) break;
    Cell& cell = At(row, c);
    if (cell.ch != text[i]) {
      cell.ch = text[i];
      cell.dirty = true;
    }
  }
  statusPending_ = true;
  FlushStatus();
}

void Console::PutAttrText(int row, int column, std::string_view text, int attribute) {
  if (!InStatusArea(row)) return PutText(row, column, text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    int c = column + static_cast<int>(i);
    if (c < 1) continue;
    if (c > kColumns) break;
    Cell& cell = At(row, c);
    unsigned char attr = static_cast<unsigned char>(attribute);
    if (cell.ch != text[i] || cell.attr != attr) {
      cell.ch = text[i];
      cell.attr = attr;
      cell.dirty = true;
    }
  }
  statusPending_ = true;
  FlushStatus();
}

// Writes the changed status cells, each run with absolute positioning
// between a cursor save and restore. While the mirrored stream has saved
// the cursor itself, the write waits (the terminal has one saved cursor).
void Console::FlushStatus() {
  if (gone_) return;
  if (echo_.SaveOpen()) {
    statusPending_ = true;
    return;
  }
  std::string out;
  for (int r = options_.windowRows + 1; r <= kRows; ++r) {
    // No cell has attribute -1, so the first cell written in each row sends its colour.
    int attr = -1;
    bool inRun = false;
    for (int c = 1; c <= kColumns; ++c) {
      Cell& cell = At(r, c);
      if (!cell.dirty) {
        // A short gap of unchanged cells is rewritten rather than jumped.
        bool bridge = false;
        // Changes in columns 10 and 19 are written as one run over the 8 unchanged cells between;
        // with the second in column 20 the cursor is moved instead.
        for (int k = c + 1; inRun && k <= kColumns && k <= c + kBridgedGap; ++k) {
          if (At(r, k).dirty) {
            bridge = true;
            break;
          }
        }
        if (!bridge) {
          inRun = false;
          continue;
        }
      }
      if (!inRun) out += codes::CursorTo(r - shift_, c);
      inRun = true;
      if (cell.attr != attr) {
        attr = cell.attr;
        out += codes::PcAttribute(attr);
      }
      unsigned char b = static_cast<unsigned char>(cell.ch);
      // A control character would act on the terminal instead of filling a cell, so it is shown as
      // a blank.
      out += (b < 0x20 || b == 0x7f) ? ' ' : static_cast<char>(b);
      cell.dirty = false;
    }
  }
  statusPending_ = false;
  if (out.empty()) return;
  Emit(codes::kSaveCursor + out + codes::kRestoreCursor);
}

void Console::MoveCursor(int row, int column) { Emit(codes::CursorTo(row, column)); }

void Console::Receive() {
  Pump();
  if (gone_) return;
  // At most 8 reads of 256 bytes, so steady input cannot keep the caller of this method here.
  for (int round = 0; round < 8; ++round) {
    bool holding = decoder_.Holding();
    struct pollfd p {in_, POLLIN, 0};
    int r = ::poll(&p, 1, holding ? kEscapeDelayMs : 0);
    if (r <= 0) {
      if (holding) decoder_.EscapeDelayExpired(keys_);
      break;
    }
    char buf[256];
    ssize_t n = read(in_, buf, sizeof buf);
    if (n > 0) {
      decoder_.Feed(std::string_view(buf, static_cast<std::size_t>(n)), keys_);
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      gone_ = true;  // the terminal has closed
      break;
    }
    // A short read means that the input is drained. After EAGAIN or EINTR n is -1, a huge value
    // once converted, so another round is tried.
    if (!decoder_.Holding() && static_cast<std::size_t>(n) < sizeof buf) break;
  }
  while (keys_.size() > kMaxQueuedKeys) keys_.pop_back();
}

LocalKey Console::TakeKey() {
  LocalKey k = keys_.front();
  keys_.pop_front();
  return k;
}

void Console::Restore() {
  if (restored_) return;
  restored_ = true;
  // A screen that still waits for its redraw gets none; the hand-back
  // starts with ESC, so a sequence the stall broke off cannot swallow it.
  redrawDue_ = false;
  // Emit would keep the hand-back from the terminal if redrawDue_ were still set.
  Emit(std::string(codes::kWholeScreenScrolls) + codes::kResetAttributes + codes::CursorTo(screenRows_, 1) +
       "\r\n");
  output_.Settle(kHandBackWaitMs);
  if (raw_) RestoreMode(in_, saved_);
  raw_ = false;
  if (options_.ownsFds) {
    close(in_);
    // One descriptor may serve both directions and must not be closed twice.
    if (out_ != in_) close(out_);
  }
}

}  // namespace door
