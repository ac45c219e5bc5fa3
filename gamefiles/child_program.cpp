#include "gamefiles/child_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/locked_file.h"

namespace gamefiles {

namespace {

bool IsProgram(const std::string& path) {
  struct stat st {};
  return sys::Stat(path, &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool TrustedOwner(uid_t owner) { return OwnedByRootOr(owner, ::geteuid()); }

// A program in the game directory runs with this process's rights, so it
// must be one that only root or this user could have put there: owned by
// one of them (a link and what it names alike), written by no one else, in
// a directory no one else may write.
bool TrustedInGameDirectory(const std::string& name) {
  struct stat dir {}, link {}, file {};
  if (sys::Stat(".", &dir) != 0 || !TrustedOwner(dir.st_uid) || OthersMayWrite(dir)) return false;
  if (sys::Lstat(name, &link) != 0 || !TrustedOwner(link.st_uid)) return false;
  if (sys::Stat(name, &file) != 0 || !TrustedOwner(file.st_uid) || OthersMayWrite(file)) return false;
  return true;
}

// execv's argument vector: the program's path, the arguments, a null.
std::vector<char*> ArgumentVector(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

ssize_t ReadRetrying(int fd, void* buffer, std::size_t size) {
  ssize_t got;
  do {
    got = ::read(fd, buffer, size);
  } while (got < 0 && errno == EINTR);
  return got;
}

// In the child between fork and exec: only async-signal-safe calls.
// Descriptors 0 and 1 on /dev/null, 2 on `errors`, everything else of the
// parent closed except `report` (close-on-exec, so exec closes it).
[[noreturn]] void StartChild(const std::string& path, char* const* argv, int errors, int report) {
  auto fail = [report](int error) {
    ssize_t ignored = ::write(report, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
  };
  int null = ::open("/dev/null", O_RDWR);
  if (null < 0) fail(errno);
  if (::dup2(null, 0) < 0 || ::dup2(null, 1) < 0 || ::dup2(errors, 2) < 0) fail(errno);
  unsigned keep = static_cast<unsigned>(report);  // above 2: see MakePipe
  if (keep > 3) ::close_range(3, keep - 1, 0);
  ::close_range(keep + 1, ~0U, 0);
  // The door ignores some signals; the child starts with the usual handling.
  ::signal(SIGPIPE, SIG_DFL);
  // A session of its own, out of the caller's process group, and deaf to a
  // hang-up: a commit it has begun is finished when the parent is killed or
  // the caller's line drops (ignored signals stay ignored across exec).
  ::setsid();
  ::signal(SIGHUP, SIG_IGN);
  ::execv(path.c_str(), argv);
  fail(errno);
  ::_exit(127);
}

// A close-on-exec pipe whose ends lie above descriptors 0 to 2, even in a
// process started with one of those closed, so that the child's dup2 onto
// 0 to 2 never lands on a pipe end itself.
bool MakePipe(int ends[2]) {
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] > 2) continue;
    int moved = ::fcntl(ends[i], F_DUPFD_CLOEXEC, 3);
    ::close(ends[i]);
    ends[i] = moved;
  }
  if (ends[0] >= 0 && ends[1] >= 0) return true;
  int error = errno;
  for (int i = 0; i < 2; ++i) {
    if (ends[i] >= 0) ::close(ends[i]);
  }
  errno = error;
  return false;
}

// Keeps the first kMaxErrorBytes of what arrives and reads the rest away,
// so a child that writes a flood never blocks on a full pipe.
std::string CollectErrors(int fd) {
  std::string kept;
  char chunk[4096];
  for (;;) {
    ssize_t got = ReadRetrying(fd, chunk, sizeof chunk);
    if (got <= 0) break;
    std::size_t room = ChildOutcome::kMaxErrorBytes - kept.size();
    kept.append(chunk, std::min(room, static_cast<std::size_t>(got)));
  }
  return kept;
}

// The first non-empty line, control characters shown as blanks.
std::string FirstLine(const std::string& text) {
  std::size_t start = text.find_first_not_of("\r\n");
  if (start == std::string::npos) return "";
  std::size_t end = text.find_first_of("\r\n", start);
  std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (char& c : line) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127) c = ' ';
  }
  return line;
}

}  // namespace

std::string RunningProgramDirectory() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string self(buffer, static_cast<std::size_t>(n));
  std::size_t slash = self.rfind('/');
  return slash == std::string::npos ? "" : self.substr(0, slash + 1);
}

std::string FindRestartProgram() {
  for (const char* name : {"restart", "restart.exe"}) {
    std::string found = ResolveName(name);
    if (IsProgram(found) && TrustedInGameDirectory(found)) return "./" + found;
  }
  std::string beside = RunningProgramDirectory();
  if (beside.empty()) return "";
  for (const char* name : {"sleuther-restart", "restart"}) {
    if (IsProgram(beside + name)) return beside + name;
  }
  return "";
}

std::string ChildOutcome::Summary(const std::string& path) const {
  if (status == 0) return "";
  std::string text = path;
  if (status < 0) {
    text += " could not be started";
    if (!reason.empty()) text += ": " + reason;
    return text;
  }
  text += status > 128 ? " was ended by signal " + std::to_string(status - 128)
                       : " ended with status " + std::to_string(status);
  std::string said = FirstLine(errors);
  if (!said.empty()) text += ": " + said;
  return text;
}

ChildOutcome RunAndWait(const std::string& path, const std::vector<std::string>& arguments) {
  ChildOutcome outcome;
  // Built before the fork: the child may only make async-signal-safe calls.
  std::vector<char*> argv = ArgumentVector(path, arguments);
  // The child reports a failed exec through `report`; it closes on success.
  int report[2], errors[2];
  if (!MakePipe(report)) {
    outcome.reason = std::strerror(errno);
    return outcome;
  }
  if (!MakePipe(errors)) {
    outcome.reason = std::strerror(errno);
    ::close(report[0]);
    ::close(report[1]);
    return outcome;
  }
  pid_t child = ::fork();
  if (child < 0) {
    outcome.reason = std::strerror(errno);
    for (int fd : {report[0], report[1], errors[0], errors[1]}) ::close(fd);
    return outcome;
  }
  if (child == 0) StartChild(path, argv.data(), errors[1], report[1]);
  ::close(report[1]);
  ::close(errors[1]);
  int error = 0;
  ssize_t got = ReadRetrying(report[0], &error, sizeof error);
  ::close(report[0]);
  outcome.errors = CollectErrors(errors[0]);
  ::close(errors[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      outcome.reason = std::strerror(errno);
      return outcome;
    }
  }
  if (got == static_cast<ssize_t>(sizeof error)) {
    outcome.reason = std::strerror(error);
    return outcome;
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.status = 128 + WTERMSIG(status);
  return outcome;
}

void ExecInPlace(const std::string& path, const std::vector<std::string>& arguments) {
  std::vector<char*> argv = ArgumentVector(path, arguments);
  ::execv(path.c_str(), argv.data());
}

}  // namespace gamefiles
