// Raw mode for the terminals the door uses (the caller's line, the local
// console), with their modes saved so that every way out puts them back:
// the normal end, a signal, a crash.
#pragma once

#include <termios.h>

namespace door {

// Saves the terminal's modes and puts it into raw mode: no echo, no line
// editing, no CR/LF translation, no signal or flow-control keys; speed and
// character format stay as found. False when fd is not a terminal.
bool EnterRawMode(int fd, struct termios& saved);
// Puts saved modes back (and forgets them for the emergency restore).
void RestoreMode(int fd, const struct termios& saved);

// Restores every terminal still in raw mode; async-signal-safe.
void RestoreAllTerminals();

}  // namespace door
