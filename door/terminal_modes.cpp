/*
 * Switches terminals to raw mode and keeps their earlier modes in a fixed table, which
 * RestoreAllTerminals can walk without allocating or locking.
 */
#include "door/terminal_modes.h"

#include <unistd.h>

#include <csignal>

namespace door {

namespace {

// A few fixed slots, readable from a signal handler.
struct Slot {
  volatile sig_atomic_t used = 0;
  int fd = -1;
  struct termios modes {};
};
Slot g_slots[4];

void Remember(int fd, const struct termios& modes) {
  for (Slot& s : g_slots) {
    // The first saved modes win, so entering raw mode twice does not replace the original ones
    // with raw ones.
    if (s.used && s.fd == fd) return;
  }
  for (Slot& s : g_slots) {
    if (!s.used) {
      s.fd = fd;
      s.modes = modes;
      // Set last, so that a handler interrupting the copy passes over a half-filled slot.
      s.used = 1;
      return;
    }
  }
}

void Forget(int fd) {
  for (Slot& s : g_slots) {
    if (s.used && s.fd == fd) s.used = 0;
  }
}

}  // namespace

bool EnterRawMode(int fd, struct termios& saved) {
  if (tcgetattr(fd, &saved) != 0) return false;
  struct termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // Recorded before the switch, so a signal just after it still finds the modes to restore.
  Remember(fd, saved);
  if (tcsetattr(fd, TCSANOW, &raw) != 0) {
    Forget(fd);
    return false;
  }
  return true;
}

void RestoreMode(int fd, const struct termios& saved) {
  // Restored before it is forgotten: a signal in between merely restores twice.
  tcsetattr(fd, TCSANOW, &saved);
  Forget(fd);
}

void RestoreAllTerminals() {
  for (Slot& s : g_slots) {
    if (s.used) {
      tcsetattr(s.fd, TCSANOW, &s.modes);
      s.used = 0;
    }
  }
}

}  // namespace door
