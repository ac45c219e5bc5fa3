#include "setup/posix_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace setup {

namespace {

constexpr std::array<int, 4> kStopSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The handler's only way to reach the wait for a key: it writes the signal
// number into this pipe, which the wait polls beside standard input.
int signalPipe[2] = {-1, -1};
struct sigaction savedActions[kStopSignals.size()];

void OnStopSignal(int signalNumber) {
  int saved = errno;
  unsigned char byte = static_cast<unsigned char>(signalNumber);
  ssize_t ignored = ::write(signalPipe[1], &byte, 1);
  (void)ignored;
  errno = saved;
}

void CatchStopSignals() {
  if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &action, &savedActions[i]);
  }
}

void ReleaseStopSignals() {
  if (signalPipe[0] < 0) return;
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    ::sigaction(kStopSignals[i], &savedActions[i], nullptr);
  }
  ::close(signalPipe[0]);
  ::close(signalPipe[1]);
  signalPipe[0] = signalPipe[1] = -1;
}

termios RawModes(termios modes) {
  modes.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON);
  modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  modes.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  modes.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  modes.c_cflag |= CS8;
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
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
  if (size.ws_col < minColumns || size.ws_row < minRows) {
    return name + ": a terminal of " + std::to_string(size.ws_col) + " x " +
           std::to_string(size.ws_row) + " is smaller than the form's " +
           std::to_string(minColumns) + " x " + std::to_string(minRows);
  }
  return "";
}

PosixTerminal::PosixTerminal(bool utf8) : utf8_(utf8) {
  CatchStopSignals();
  if (::tcgetattr(STDIN_FILENO, &saved_) == 0) {
    termios raw = RawModes(saved_);
    raw_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) == 0;
  }
}

PosixTerminal::~PosixTerminal() { Restore(); }

void PosixTerminal::Restore() {
  Flush();
  if (raw_) {
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
    raw_ = false;
  }
  ReleaseStopSignals();
}

void PosixTerminal::Write(std::string_view bytes) {
  if (!broken_) pending_.append(bytes);
}

void PosixTerminal::Flush() {
  std::size_t sent = 0;
  while (!broken_ && sent < pending_.size()) {
    ssize_t n = ::write(STDOUT_FILENO, pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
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
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signalPipe[0], POLLIN, 0}};
    int ready = ::poll(fds, signalPipe[0] >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
      if (errno == EINTR) continue;
      broken_ = true;
      return kEnd;
    }
    if (fds[1].revents & POLLIN) {
      unsigned char number = 0;
      if (::read(signalPipe[0], &number, 1) == 1) {
        caughtSignal_ = number;
        return kEnd;
      }
    }
    if (ready == 0) return kTimeout;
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
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
  std::_Exit(128 + signalNumber);
}

}  // namespace setup
