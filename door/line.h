// The caller's line: what the door needs of a serial port, over any
// descriptor that carries a call (a serial device, the slave of a
// pseudo-terminal, a socket, a pipe, standard input and output).
//
// Bytes from the caller are taken into a bounded receive buffer whenever the
// door looks at the line; XON and XOFF from the caller hold and resume
// sending and are never stored. Carrier loss is end of input, a hang-up
// (EIO), an output that can no longer be written or that takes nothing for
// two minutes, or DCD low on a modem.
//
// On the way in a byte passes the telnet filter (with `telnet`) or the
// RLogin filter (with `rlogin`), the UTF-8
// decoding (with `utf8`), then XON/XOFF, into the receive buffer; on the way
// out the UTF-8 encoding, then the doubling of byte 255. The door itself
// sees only code page 437.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace door {

class Clock;

class Line {
 public:
  virtual ~Line() = default;
  // The descriptor to wait on for the caller's bytes; -1 when there is none.
  virtual int InputFd() const = 0;
  // Takes what has arrived; true when a received byte is waiting.
  virtual bool CharWaiting() = 0;
  // The next received byte (0 to 255), or -1.
  virtual int ReadChar() = 0;
  // Sends the bytes in order; gives up when the carrier is lost. Small
  // sends are gathered and go out at the next Flush (or once a few
  // kilobytes have gathered); the door flushes before every wait and at the
  // end of every operation.
  virtual void Send(std::string_view bytes) = 0;
  virtual void Flush() = 0;
  virtual bool CarrierLost() = 0;
  // Whether nothing sent can reach the caller any more (a broken output, a
  // dropped carrier), even while typed bytes still wait to be read: a
  // long list stops at once instead of walking on for nobody.
  virtual bool OutputGone() { return false; }
  virtual void SetDtr(bool on) = 0;
  // Empties the receive buffer.
  virtual void FlushInput() = 0;
  // How long the line takes no more of the caller's bytes (a flood being
  // paced); 0 when it reads as they come. A wait for the caller then sleeps
  // that long instead of waking for bytes it will not take.
  virtual int InputPausedMs() { return 0; }
  // Gives the line back: terminal modes restored, own descriptors closed.
  virtual void Close() = 0;
  // The clock that a send waits with (for the caller's XON, a full output).
  virtual void SetClock(Clock& clock) = 0;
};

struct LineOptions {
  bool rawTerminal = true;    // a terminal is put into raw mode until Close
  bool modemControl = false;  // DCD is the carrier and DTR the hang-up
  bool telnet = false;        // the line still carries the telnet protocol
  bool ownsFds = false;       // Close closes the descriptors given
  bool utf8 = false;          // the caller's terminal speaks UTF-8, not code page 437
  bool rlogin = false;        // the client's RLogin window-size messages are removed
};

// A line over inFd (caller to door) and outFd (door to caller), which may be
// the same descriptor.
std::unique_ptr<Line> MakeStreamLine(int inFd, int outFd, const LineOptions& options);

// The line that `--line` names: "stdio", "fd:N" or a terminal device, with
// the caller's `telnet` and `utf8` from `options` (the rest is found from
// the descriptor). Returns null and sets `error` when it cannot be used.
std::unique_ptr<Line> OpenLine(const std::string& name, LineOptions options, std::string& error);

}  // namespace door
