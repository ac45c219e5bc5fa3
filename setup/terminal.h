// The local terminal as the set-up program sees it: bytes typed in, bytes
// written out. The real one is PosixTerminal; tests script their own.
#pragma once

#include <string_view>

namespace setup {

class SetupTerminal {
 public:
  static constexpr int kTimeout = -1;
  static constexpr int kEnd = -2;  // end of input, a hang-up, or a signal to stop

  virtual ~SetupTerminal() = default;
  // The next byte typed, waiting at most timeoutMs (-1: as long as it takes).
  virtual int NextByte(int timeoutMs) = 0;
  virtual void Write(std::string_view bytes) = 0;
  // True when the terminal shows UTF-8 (characters 128 to 255 are then sent
  // as their Unicode forms); false for a terminal that shows the raw bytes.
  virtual bool Utf8() const = 0;
};

}  // namespace setup
