/*
 * Appends stamped lines for the sysop to a log that is opened and closed anew for each message, so
 * no descriptor outlives a call. The line is built whole first and then handed over in a single
 * write; `error` is left as it was on success.
 */
#include "door/sysop_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace door {

std::string SysopLogLine(const LocalTime& when, long pid, std::string_view text) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d sleuther[%ld]: ", when.year, when.month,
                when.day, when.hour, when.minute, when.second, pid);
  std::string line = stamp;
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    // Bytes from 128 up pass unchanged, so UTF-8 text survives.
    line += (b < 32 || b == 127) ? '?' : ch;
  }
  return line + "\n";
}

bool AppendToSysopLog(const std::string& path, std::string_view text, Clock& clock, std::string& error) {
  // Root writes here only before it becomes the game directory's owner (a
  // start that failed): then never through a link someone may have planted.
  int noLink = ::geteuid() == 0 ? O_NOFOLLOW : 0;
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | noLink, 0644);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  std::string line = SysopLogLine(clock.Now(), static_cast<long>(::getpid()), text);
  ssize_t wrote;
  do {
    // Only an interrupted call is repeated. A short write is not continued, because the rest could
    // land behind another process's line.
    wrote = ::write(fd, line.data(), line.size());
  } while (wrote < 0 && errno == EINTR);
  if (wrote != static_cast<ssize_t>(line.size())) error = wrote < 0 ? std::strerror(errno) : "written only in part";
  ::close(fd);
  return wrote == static_cast<ssize_t>(line.size());
}

}  // namespace door
