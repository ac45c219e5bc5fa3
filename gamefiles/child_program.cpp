#include "gamefiles/child_program.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"

namespace gamefiles {

namespace {

bool IsProgram(const std::string& path) {
  struct stat st {};
  return sys::Stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string RunningProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string self(buffer, static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

}  // namespace

std::string FindRestartProgram() {
  for (const char* name : {"restart", "restart.exe"}) {
    std::string found = ResolveName(name);
    if (IsProgram(found)) return "./" + found;
  }
  std::string beside = RunningProgramDirectory();
  if (!beside.empty() && IsProgram(beside + "restart")) return beside + "restart";
  return "";
}

int RunAndWait(const std::string& path) {
  // The child reports a failed exec through this pipe; it closes on success.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return -1;
  pid_t child = ::fork();
  if (child < 0) {
    ::close(report[0]);
    ::close(report[1]);
    return -1;
  }
  if (child == 0) {
    ::close(report[0]);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    ::execv(path.c_str(), argv);
    int error = errno;
    ssize_t ignored = ::write(report[1], &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  }
  ::close(report[1]);
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof error);
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (got == static_cast<ssize_t>(sizeof error)) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

void ExecInPlace(const std::string& path) {
  char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
  ::execv(path.c_str(), argv);
}

}  // namespace gamefiles
