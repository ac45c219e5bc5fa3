// The terminal on standard input and output, in raw mode for the form. Its
// own modes come back on every way out: the destructor, Restore() before an
// exec, a hang-up, SIGTERM or SIGINT (which end the wait for a key, so that
// the program can restore and then die of them), and a crash.
#pragma once

#include <string>
#include <string_view>
#include <termios.h>

#include "setup/terminal.h"

namespace setup {

// True when the locale's character set is UTF-8; sets the locale from the
// environment first.
bool LocaleIsUtf8();

class PosixTerminal : public SetupTerminal {
 public:
  // Empty when standard input and output are a terminal of at least the
  // given size; else, for the sysop, the device and what is wrong with it.
  static std::string Unsuitable(int minColumns, int minRows);

  explicit PosixTerminal(bool utf8);
  ~PosixTerminal() override;
  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  int NextByte(int timeoutMs) override;
  void Write(std::string_view bytes) override;
  bool Utf8() const override { return utf8_; }

  void Flush();
  // Sends what is pending and puts back the terminal's own modes; safe to
  // call more than once.
  void Restore();
  // The stop signal that ended the input, or 0.
  int CaughtSignal() const { return caughtSignal_; }

 private:
  bool utf8_;
  bool raw_ = false;
  bool broken_ = false;  // the terminal can no longer be written or read
  int caughtSignal_ = 0;
  termios saved_{};
  std::string pending_;
};

// Ends the process by the signal, as it would have ended had it not been
// caught (after the terminal was restored).
[[noreturn]] void DieOfSignal(int signalNumber);

}  // namespace setup
