/*
 * Runs the form's terminal on standard input and output. Output gathers in pending_ and is sent by
 * Flush, which NextByte calls before waiting, so the screen is up to date when a key is expected.
 * A failed read or write sets broken_, and a stop signal sets caughtSignal_; either makes every
 * later NextByte return kEnd. The caller then restores the modes and passes the signal to
 * DieOfSignal.
 */
#include "setup/posix_terminal.h"

#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "door/signals.h"
#include "door/terminal_modes.h"

namespace setup {

namespace {

int SignalNumber(door::DoorSignal signal) {
  // Any signal other than a hang-up is reported as SIGTERM.
  return signal == door::DoorSignal::HangUp ? SIGHUP : SIGTERM;
}

}  // namespace

bool LocaleIsUtf8() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
  }
  // A locale named in the environment but not installed: its name still
  // says what the terminal shows.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    // The first variable that is set and not empty decides, even when it names another character
    // set; later ones are not consulted.
    if (value == nullptr || *value == '\0') continue;
    std::string name(value);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name.find("utf-8") != std::string::npos || name.find("utf8") != std::string::npos;
  }
  return false;
}

std::string PosixTerminal::Unsuitable(int minColumns, int minRows) {
  if (!::isatty(STDIN_FILENO)) return "standard input: not a terminal";
  if (!::isatty(STDOUT_FILENO)) return "standard output: not a terminal";
  const char* device = ::ttyname(STDOUT_FILENO);
  std::string name = device != nullptr ? device : "standard output";
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) {
    return name + ": cannot tell the terminal's size: " + std::strerror(errno);
  }
  // A terminal that reports no size at all is taken at its word for 80 x 25.
  if (size.ws_col == 0 && size.ws_row == 0) return "";
  // A single zero dimension still counts as too small, since the test above needs both to be zero.
  if (size.ws_col < minColumns || size.ws_row < minRows) {
    return name + ": a terminal of " + std::to_string(size.ws_col) + " x " +
           std::to_string(size.ws_row) + " is smaller than the form's " +
           std::to_string(minColumns) + " x " + std::to_string(minRows);
  }
  return "";
}

PosixTerminal::PosixTerminal(bool utf8) : utf8_(utf8) {
  // The door's signal handling: a hang-up, SIGTERM or SIGINT wakes the wait
  // for a key; a crash puts the terminal's modes back before it ends us.
  door::InstallDoorSignals();
  // raw_ records whether saved_ holds modes to put back; Restore leaves the terminal's modes alone
  // otherwise.
  raw_ = door::EnterRawMode(STDIN_FILENO, saved_);
}

PosixTerminal::~PosixTerminal() { Restore(); }

void PosixTerminal::Restore() {
  // Pending output goes out while the terminal is still in raw mode.
  Flush();
  if (raw_) {
    door::RestoreMode(STDIN_FILENO, saved_);
    raw_ = false;
  }
}

void PosixTerminal::Write(std::string_view bytes) {
  // Nothing is gathered for a broken terminal, so pending_ cannot grow without being sent.
  if (!broken_) pending_.append(bytes);
}

void PosixTerminal::Flush() {
  std::size_t sent = 0;
  while (!broken_ && sent < pending_.size()) {
    // write may take only part of the text; sent marks where the next call goes on.
    ssize_t n = ::write(STDOUT_FILENO, pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      // A non-blocking output that is full is waited for instead of being treated as broken.
      pollfd out{STDOUT_FILENO, POLLOUT, 0};
      ::poll(&out, 1, -1);
    } else {
      broken_ = true;
    }
  }
  pending_.clear();
}

int PosixTerminal::NextByte(int timeoutMs) {
  Flush();
  if (broken_ || caughtSignal_ != 0) return kEnd;
  for (;;) {
    // Looked at before every poll, so a signal that arrived between calls is noticed without
    // waiting for a key.
    door::DoorSignal signal = door::TakeDoorSignal();
    if (signal != door::DoorSignal::None) {
      caughtSignal_ = SignalNumber(signal);
      return kEnd;
    }
    int wake = door::SignalWakeFd();
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
    // Without a wake descriptor just the first entry is polled, and the second keeps its zero
    // revents.
    int ready = ::poll(fds, wake >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      return kEnd;
    }
    // Goes back to TakeDoorSignal, so a signal comes before a key that is ready at the same time.
    if (fds[1].revents & POLLIN) continue;
    if (ready == 0) return kTimeout;
    // Hang-up and error are also read, because the result of read tells whether input is over.
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
      unsigned char byte = 0;
      ssize_t n = ::read(STDIN_FILENO, &byte, 1);
      if (n == 1) return byte;
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      broken_ = true;  // end of input, or EIO after a hang-up
      return kEnd;
    }
  }
}

void DieOfSignal(int signalNumber) {
  // The default action has to be in place and the signal unblocked before raise, or the process
  // might not end by it.
  std::signal(signalNumber, SIG_DFL);
  ::sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signalNumber);
  ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(signalNumber);
  // Reached only if raise did not end the process; SIGTERM, 15, then gives status 143.
  std::_Exit(128 + signalNumber);
}

}  // namespace setup
