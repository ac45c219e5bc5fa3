/*
 * Fills one struct with ANSI escape sequences and leaves the other empty, so code that joins these
 * strings needs no test for colour.
 */
#include "door/colours.h"

namespace door {

// The ANSI strings, named once.
ColourCodes ColourCodes::Ansi() {
  ColourCodes c;
  c.reset = "\x1b[0m";
  c.blink = "\x1b[5m";
  c.reverse = "\x1b[7m";
  c.bold = "\x1b[1m";
  c.cursorDown = "\x1b[1B";
  c.cursorUp = "\x1b[1A";
  c.saveCursor = "\x1b[s";
  c.restoreCursor = "\x1b[u";
  c.clearScreen = "\x1b[2J";
  c.eraseToEol = "\x1b[K";
  c.black = "\x1b[30m";
  c.red = "\x1b[31m";
  c.green = "\x1b[32m";
  c.yellow = "\x1b[33m";
  c.blue = "\x1b[34m";
  c.magenta = "\x1b[35m";
  c.cyan = "\x1b[36m";
  c.white = "\x1b[37m";
  c.bgBlack = "\x1b[40m";
  c.bgRed = "\x1b[41m";
  c.bgGreen = "\x1b[42m";
  c.bgBlue = "\x1b[44m";
  c.bgMagenta = "\x1b[45m";
  c.bgCyan = "\x1b[46m";
  c.bgWhite = "\x1b[47m";
  return c;
}

// Default-constructed strings are empty, so a field added to the struct is plain here already and
// needs a code only in Ansi().
ColourCodes ColourCodes::Plain() { return ColourCodes{}; }

}  // namespace door
