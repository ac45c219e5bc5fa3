// The colour strings that every screen text is built with. For a caller
// without ANSI graphics every string is empty, so the same texts come out
// plain.
#pragma once

#include <string>

namespace door {

struct ColourCodes {
  std::string reset, blink, reverse, bold;
  std::string cursorDown, cursorUp, saveCursor, restoreCursor;
  std::string clearScreen, eraseToEol;
  std::string black, red, green, yellow, blue, magenta, cyan, white;
  std::string bgBlack, bgRed, bgGreen, bgBlue, bgMagenta, bgCyan, bgWhite;

  static ColourCodes Ansi();
  static ColourCodes Plain();
};

}  // namespace door
