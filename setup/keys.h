// Keys from the local keyboard: one byte for an ordinary key, and whole
// sequences (cursor and function keys, ALT combinations, a UTF-8 character
// the code page lacks) taken in at once so that none of their bytes is read
// as a letter of the form.
#pragma once

#include <cstdint>
#include <string_view>

#include "setup/terminal.h"

namespace setup {

// How long the bytes of one sequence may lag behind each other.
inline constexpr int kEscapeDelayMs = 50;

struct Key {
  enum class Kind { Byte, Other, End };
  Kind kind = Kind::End;
  std::uint8_t byte = 0;  // the code page 437 byte of a Byte key
};

// The code page 437 byte of one whole UTF-8 character, or -1 when the code
// page has no such character (or the text is not one character).
int Cp437OfUtf8(std::string_view character);

class KeyReader {
 public:
  explicit KeyReader(SetupTerminal& terminal) : terminal_(terminal) {}
  // The next key; End when the input has ended (and every time after).
  Key Next();

 private:
  static constexpr int kNothing = -100;
  int Read(int timeoutMs);
  void PutBack(int byte) { pending_ = byte; }
  Key AfterEscape();
  Key Utf8Character(int lead);

  SetupTerminal& terminal_;
  int pending_ = kNothing;
  bool afterReturn_ = false;
  bool ended_ = false;
};

}  // namespace setup
