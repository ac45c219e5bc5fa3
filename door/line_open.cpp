// Opening the caller's line that `--line` names.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/line.h"

namespace door {

namespace {

bool ParseDescriptor(const std::string& text, int& fd) {
  if (text.empty() || text.size() > 9) return false;
  fd = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    fd = fd * 10 + (c - '0');
  }
  return true;
}

}  // namespace

std::unique_ptr<Line> OpenLine(const std::string& name, LineOptions options, std::string& error) {
  options.ownsFds = false;
  options.modemControl = false;
  if (name == "stdio") return MakeStreamLine(0, 1, options);

  if (name.rfind("fd:", 0) == 0) {
    int fd = -1;
    if (!ParseDescriptor(name.substr(3), fd)) {
      error = "\"" + name + "\" is not fd: followed by a descriptor number";
      return nullptr;
    }
    if (fcntl(fd, F_GETFD) < 0) {
      error = "descriptor " + std::to_string(fd) + " is not open";
      return nullptr;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);  // not handed on to the sysop's shell
    options.ownsFds = true;
    return MakeStreamLine(fd, fd, options);
  }

  // A terminal device: a serial port with a modem, or a pseudo-terminal's
  // slave side. O_NONBLOCK so that opening a modem port without carrier
  // does not wait.
  int fd = open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  if (!isatty(fd)) {
    close(fd);
    error = name + " is not a terminal device";
    return nullptr;
  }
  // Modem lines answer TIOCMGET; a pseudo-terminal has none.
  int bits = 0;
  options.modemControl = ioctl(fd, TIOCMGET, &bits) == 0;
  options.ownsFds = true;
  return MakeStreamLine(fd, fd, options);
}

}  // namespace door
