/*
 * Runs a program in a child process on the slave end of a new pseudo-terminal and exchanges bytes
 * with it through a non-blocking master end. Start opens both ends and forks; Drain and Send then
 * use the master until HangUp closes it and sets it to -1, the value they test. Kill merely sends
 * the signal, so reaping is left to the owner, through pid().
 */
#include "tests/stress/caller_line.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace stress {

bool CallerLine::Start(const std::string& program, const std::vector<std::string>& args,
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
  // Raw mode turns off echo, line buffering and CR/LF translation, so bytes pass unchanged both
  // ways.
  struct termios raw {};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
  struct winsize size = {25, 80, 0, 0};
  ::ioctl(master_, TIOCSWINSZ, &size);
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

  std::vector<std::string> argvText = {program, "--line", slaveName};
  argvText.insert(argvText.end(), args.begin(), args.end());
  // These pointers borrow the strings in argvText, which must not change from here until execv.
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
    // Opened before chdir, so a relative errorLog is taken from the parent's directory, whereas a
    // relative program path is looked up in workDir.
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

CallerLine::~CallerLine() {
  Kill();
  Release();
}

bool CallerLine::Drain(std::string& out) {
  if (master_ < 0) return false;
  char chunk[8192];
  for (;;) {
    ssize_t got = ::read(master_, chunk, sizeof chunk);
    if (got > 0) {
      out.append(chunk, static_cast<std::size_t>(got));
      continue;
    }
    if (got < 0 && errno == EINTR) continue;
    // "Nothing more for now" is true; end of file or another error is false.
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

bool CallerLine::Send(std::string_view bytes) {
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

void CallerLine::HangUp() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void CallerLine::Kill() {
  // The guard matters: kill with pid -1 would signal every process the user may signal.
  if (pid_ > 0) ::kill(pid_, SIGKILL);
}

void CallerLine::Release() {
  HangUp();
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
  pid_ = -1;
}

}  // namespace stress
