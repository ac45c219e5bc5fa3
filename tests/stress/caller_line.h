// One visit's process: the built sleuther on the slave side of a fresh
// pseudo-terminal (its caller line), the test on the master side. Header
// only, so that the end-to-end tests of the built program can use it too.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace stress {

class CallerLine {
 public:
  // Starts `program` with `args` in `workDir`, the caller line on
  // "--line <slave>", standard input and output on /dev/null and standard
  // error appended to `errorLog`. false (and `error`) when it cannot start.
  bool Start(const std::string& program, const std::vector<std::string>& args,
             const std::string& workDir, const std::string& errorLog, std::string& error);
  ~CallerLine();

  int masterFd() const { return master_; }
  pid_t pid() const { return pid_; }
  // Appends what has arrived to `out`; false once the line is closed.
  bool Drain(std::string& out);
  bool Send(std::string_view bytes);
  // The caller hangs up: the master side closes, which the door sees as
  // carrier loss.
  void HangUp();
  bool hungUp() const { return master_ < 0; }
  // Ends the process at once (a hung or runaway visit).
  void Kill();
  // Closes what is left once the process has been reaped.
  void Release();

 private:
  int master_ = -1;
  int slave_ = -1;  // held so that the master never sees a hang-up of its own
  pid_t pid_ = -1;
};

inline bool CallerLine::Start(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir, const std::string& errorLog, std::string& error) {
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
    error = std::string("pseudo-terminal: ") + std::strerror(errno);
    return false;
  }
  std::string slaveName = ::ptsname(master_);
  slave_ = ::open(slaveName.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave_ < 0) {
    error = slaveName + ": " + std::strerror(errno);
    return false;
  }
  struct termios raw {};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
  struct winsize size = {25, 80, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  std::vector<std::string> argvText = {program, "--line", slaveName};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_ = ::fork();
  if (pid_ < 0) {
    error = std::string("fork: ") + std::strerror(errno);
    return false;
  }
  if (pid_ == 0) {
    ::setsid();
    int null = ::open("/dev/null", O_RDWR);
    int log = ::open(errorLog.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (null < 0 || log < 0 || ::chdir(workDir.c_str()) != 0) ::_exit(126);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(log, 2);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return true;
}

inline CallerLine::~CallerLine() {
  Kill();
  Release();
}

inline bool CallerLine::Drain(std::string& out) {
  if (master_ < 0) return false;
  char chunk[8192];
  for (;;) {
    ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got > 0) {
      out.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

inline bool CallerLine::Send(std::string_view bytes) {
  while (!bytes.empty() && master_ >= 0) {
    ssize_t put = ::write(master_, bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(put));
    } else if (put < 0 && (errno == EAGAIN || errno == EINTR)) {
      struct pollfd p = {master_, POLLOUT, 0};
      ::poll(&p, 1, 10);
    } else {
      return false;
    }
  }
  return bytes.empty();
}

inline void CallerLine::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

inline void CallerLine::Kill() {
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

inline void CallerLine::Release() {
  HangUp();
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
  pid_ = -1;
}

}  // namespace stress
