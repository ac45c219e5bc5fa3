// Starting other programs from the end-to-end tests: a program run to its
// end with its output collected, a started program killed if the test ends
// first, and the loopback helpers of the host runs.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sleuther_test {

struct Ran {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs `args` in `dir` with no input, to its end; the first argument is
// looked up in PATH.
inline Ran RunProgram(const std::string& dir, const std::vector<std::string>& args) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    int in = ::open("/dev/null", O_RDONLY);
    if (in < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  Ran ran;
  char chunk[4096];
  for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;) {
    ran.output.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// Whether a program of that name is on the PATH.
inline bool HaveProgram(const std::string& name) {
  return RunProgram("/", {"sh", "-c", "command -v " + name}).status == 0;
}

// A started program, killed if still running at the end. `fds` maps
// descriptors of this process to the numbers the program gets; with
// `controllingTerminal` its standard input becomes its controlling terminal,
// as a host's pseudo-terminal is.
class Process {
 public:
  Process(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::pair<int, int>>& fds,
          bool controllingTerminal = false, const char* term = "ansi") {
    pid_ = ::fork();
    if (pid_ != 0) return;
    ::setsid();
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    // Above every target first, so that no mapping overwrites another's source.
    std::vector<std::pair<int, int>> moved;
    for (auto [from, to] : fds) moved.emplace_back(::fcntl(from, F_DUPFD, 100), to);
    for (auto [from, to] : moved) ::dup2(from, to);
    for (auto [from, to] : moved) ::close(from);
    if (controllingTerminal) ::ioctl(0, TIOCSCTTY, 0);
    ::setenv("TERM", term, 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ~Process() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  // The exit status once it has ended within `seconds`; -1 otherwise.
  int Wait(int seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (!ended_) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        ended_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() > until) return -1;
      ::usleep(10000);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
};

// A free loopback port at the moment of asking.
inline int FreePort() {
  int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(s);
  return ntohs(address.sin_port);
}

// A TCP connection on the loopback: `ours` the caller's end, `theirs` the
// accepted socket (the door's or the host's end).
inline bool ConnectedTcpPair(int& ours, int& theirs) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bool ok = ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(listener, 1) == 0 &&
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ours = ok ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
  ok = ok && ::connect(ours, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  theirs = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC) : -1;
  ::close(listener);
  return ok && theirs >= 0;
}

// Whether something listens on 127.0.0.1:port, from the kernel's table.
inline bool Listening(int port) {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", port);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    fields >> slot >> address >> remote >> state;
    if (address == local && state == "0A") return true;
  }
  return false;
}

}  // namespace sleuther_test
