#include "game/lock_probe.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <sstream>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/locked_file.h"

namespace game {

namespace {

using gamefiles::LockedFile;
using gamefiles::Sharing;
using gamefiles::Status;

// Machines' clocks differ a little; a hold counts as over only this long
// after the time its file names.
constexpr std::time_t kClockSlack = 60;
constexpr std::size_t kMostRead = 512;

// The probe file's locks: byte 0 is held for the whole hold (the lock that
// the other machine is refused), the rest is the value's, taken for each
// write and each read of it. An older check's whole-file lock meets both.
constexpr off_t kValueStart = 1;
// How long the other machine reads the value, how often, and how far it
// must move meanwhile: written every second, it moves on at least twice in
// 3.5 seconds unless what is read here is more than a second old.
constexpr int kFreshWindowMs = 3500;
constexpr int kSampleStepMs = 250;
constexpr long long kLeastAdvance = 2;
// A value lock refused this often in a row is an older holder's whole-file
// lock.
constexpr int kValueLockTries = 20;
constexpr int kValueLockStepMs = 10;

// Blanks, control bytes and bytes outside ASCII become '?', so text from the file cannot disturb
// the sysop's screen: "a b" gives "a?b".
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text.substr(0, 64)) out += (c > 32 && c < 127) ? c : '?';
  return out;
}

std::string ThisHost() {
  // The zeroed extra byte keeps the name terminated even if gethostname cuts it short.
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return "this machine";
  return Printable(name);
}

std::string ThisBoot() {
  std::ifstream in("/proc/sys/kernel/random/boot_id");
  std::string line;
  std::getline(in, line);
  return line.empty() ? std::string() : Printable(line);
}

// The probe file's text; the value has a fixed width, so that each write in
// place covers the last one exactly.
std::string HolderText(const Machine& here, std::time_t until, long long value) {
  char digits[24];
  std::snprintf(digits, sizeof digits, "%012lld", value);
  return "sleuther --check --hold-lock\nhost " + here.host + "\nboot " + here.boot + "\npid " +
         std::to_string(::getpid()) + "\nuntil " + std::to_string(static_cast<long long>(until)) + "\nvalue " +
         digits + "\n";
}

// The holder's next value, written in place through an open of its own
// under the value's lock, and let go by the close, as the game writes.
void WriteValue(const std::string& path, const std::string& text) {
  int fd = gamefiles::sys::Open(path, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  for (int attempt = 0; attempt < kValueLockTries; ++attempt) {
    if (gamefiles::sys::LockRange(fd, F_WRLCK, kValueStart, 0)) {
      gamefiles::sys::Pwrite(fd, text.data(), text.size(), 0);
      break;
    }
    gamefiles::sys::SleepMs(kValueLockStepMs);
  }
  gamefiles::sys::Close(fd);
}

// The probe file's lines as read through `fd` (its first kMostRead bytes);
// false when nothing could be read.
bool ReadProbeLines(int fd, std::vector<std::string>& lines) {
  std::vector<char> buffer(kMostRead);
  ssize_t got = gamefiles::sys::Pread(fd, buffer.data(), buffer.size(), 0);
  if (got <= 0) return false;
  std::istringstream text(std::string(buffer.data(), static_cast<std::size_t>(got)));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return true;
}

// The value as read through `fd` under the value's lock, taken for the read
// and let go after it.
bool ReadValueThrough(int fd, long long& value) {
  bool locked = false;
  for (int attempt = 0; attempt < kValueLockTries && !locked; ++attempt) {
    locked = gamefiles::sys::LockRange(fd, F_RDLCK, kValueStart, 0);
    if (!locked) gamefiles::sys::SleepMs(kValueLockStepMs);
  }
  std::vector<std::string> lines;
  bool read = locked && ReadProbeLines(fd, lines);
  if (locked) gamefiles::sys::LockRange(fd, F_UNLCK, kValueStart, 0);
  if (!read) return false;
  for (const std::string& line : lines) {
    if (line.rfind("value ", 0) != 0) continue;
    std::string digits = line.substr(6);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 15) {
      return false;
    }
    value = std::stoll(digits);
    return true;
  }
  return false;
}

// The value as read here under the value's lock, through a fresh open.
bool ReadValue(const std::string& path, long long& value) {
  int fd = gamefiles::sys::Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  bool read = ReadValueThrough(fd, value);
  gamefiles::sys::Close(fd);
  return read;
}

// The values one way of reading saw, and when it saw the first.
struct Sightings {
  long long first = -1, last = -1, firstAt = 0;
  void Saw(long long value, long long now) {
    if (first < 0) {
      first = value;
      firstAt = now;
    }
    last = value;
  }
  bool movedOn() const { return first >= 0 && last - first >= kLeastAdvance; }
};

// A decimal number; 0 for a garbled one.
long long Number(const std::string& text) {
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would spoil a good
  // number. Trailing text also counts as garbled: "12x" gives 0.
  errno = 0;
  long long value = std::strtoll(text.c_str(), &end, 10);
  return (errno != 0 || end == text.c_str() || *end != '\0' || value < 0) ? 0 : value;
}

// The holder as its file names it; fields it lacks stay empty.
ProbeHolder ReadHolder(const std::string& path) {
  ProbeHolder holder;
  int fd = gamefiles::sys::Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return holder;
  std::vector<std::string> lines;
  bool read = ReadProbeLines(fd, lines);
  gamefiles::sys::Close(fd);
  if (!read) return holder;
  for (const std::string& line : lines) {
    std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    std::string key = line.substr(0, blank), value = line.substr(blank + 1);
    if (key == "host") holder.host = Printable(value);
    if (key == "boot") holder.boot = Printable(value);
    if (key == "pid") holder.pid = static_cast<long>(Number(value));
    if (key == "until") holder.until = static_cast<std::time_t>(Number(value));
  }
  if (holder.host.empty()) holder.host = "an unknown machine";
  return holder;
}

std::time_t ModifiedAt(const std::string& path) {
  struct stat st {};
  return gamefiles::sys::Stat(path, &st) == 0 ? st.st_mtime : 0;
}

bool SameFile(int fd, const std::string& path) {
  struct stat open {}, named {};
  return gamefiles::sys::Fstat(fd, &open) == 0 && gamefiles::sys::Stat(path, &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

}  // namespace

Machine ThisMachine() { return {ThisHost(), ThisBoot()}; }

bool HeldHere(const ProbeHolder& holder, const Machine& here) {
  return !holder.boot.empty() && holder.boot == here.boot && holder.host == here.host;
}

ProbeClock RealProbeClock() {
  return {[] {
            struct timespec now {};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
          },
          [](int milliseconds) { gamefiles::sys::SleepMs(milliseconds); }};
}

Freshness ReadFreshValues(const ProbeClock& clock) {
  Freshness found;
  const std::string path = gamefiles::ResolveName(kProbeFileName);
  // Both ways the game reads: through a fresh open, and through a
  // descriptor kept open (the mystery lock's seal is read so for a whole
  // visit). A client may drop its cache at each open and still serve a
  // kept descriptor from it.
  int kept = gamefiles::sys::Open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  Sightings opened, held;
  const long long start = clock.nowMs();
  for (;;) {
    long long value = 0;
    const long long now = clock.nowMs();
    if (ReadValue(path, value)) opened.Saw(value, now);
    if (kept >= 0 && ReadValueThrough(kept, value)) held.Saw(value, now);
    if (opened.movedOn() && (kept < 0 || held.movedOn())) break;
    if (opened.first >= 0 ? now - opened.firstAt >= kFreshWindowMs : now - start >= kFreshWindowMs) break;
    clock.sleepMs(kSampleStepMs);
  }
  if (kept >= 0) gamefiles::sys::Close(kept);
  found.first = opened.first;
  found.last = opened.last;
  found.keptFirst = held.first;
  found.keptLast = held.last;
  if (opened.first < 0) {
    found.answer = Freshness::Answer::NoValues;
  } else {
    found.answer = opened.movedOn() && (kept < 0 || held.movedOn()) ? Freshness::Answer::Fresh
                                                                    : Freshness::Answer::Stale;
  }
  return found;
}

std::string ClockTime(std::time_t when) {
  struct tm local {};
  char text[16] = "??:??:??";
  if (::localtime_r(&when, &local)) std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

ProbeFinding TryProbe(std::time_t now) {
  ProbeFinding finding;
  const std::string path = gamefiles::ResolveName(kProbeFileName);
  struct stat st {};
  if (gamefiles::sys::Stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return finding;
  finding.holder = ReadHolder(path);
  LockedFile probe;
  Status status = LockedFile::Open(kProbeFileName, Sharing::Exclusive, false, probe, gamefiles::Links::Never);
  if (status.busy()) {
    finding.answer = ProbeFinding::Answer::Refused;
    return finding;
  }
  if (!status.ok()) {
    // Removed by its holder between the look and the lock: nobody holds it.
    if (gamefiles::sys::Stat(path, &st) != 0) return finding;
    finding.answer = ProbeFinding::Answer::Failed;
    finding.reason = status.reason;
    return finding;
  }
  // Granted. A hold that should still last proves the locks do not reach
  // here; one long over is a file its holder could not remove.
  finding.holder = ReadHolder(path);  // under the lock: whole
  std::time_t ends = finding.holder.until != 0 ? finding.holder.until : ModifiedAt(path) + kClockSlack;
  if (now <= ends + kClockSlack) {
    finding.answer = ProbeFinding::Answer::Granted;
    return finding;
  }
  if (SameFile(probe.fd(), path)) gamefiles::sys::Unlink(path);
  finding.answer = ProbeFinding::Answer::LeftOver;
  return finding;
}

int HoldProbe(int seconds, std::ostream& out, std::ostream& err) {
  LockedFile probe;
  Status status = LockedFile::Open(kProbeFileName, Sharing::Exclusive, true, probe, gamefiles::Links::Never);
  const std::string path = gamefiles::ResolveName(kProbeFileName);
  if (status.busy()) {
    ProbeHolder holder = ReadHolder(path);
    err << "sleuther --check: " << kProbeFileName << ": the probe lock is held already by " << holder.host
        << (holder.until ? " until " + ClockTime(holder.until) : std::string()) << "; hold it when that has ended\n";
    return 1;
  }
  std::time_t until = std::time(nullptr) + seconds;
  const Machine here = ThisMachine();
  long long value = 0;
  if (status.ok()) status = probe.Replace(HolderText(here, until, value));
  // Byte 0 stays held; the value's part is locked only for each write.
  if (status.ok() && !gamefiles::sys::LockRange(probe.fd(), F_UNLCK, kValueStart, 0)) {
    status = Status::Failed(path, "the lock call failed (" + gamefiles::ErrorText(errno) + ")");
  }
  if (!status.ok()) {
    err << "sleuther --check: " << status.file << ": " << status.reason << "\n";
    return 1;
  }

  // The wait ends early, and cleanly, on the keys and signals that stop a
  // program run by hand.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, s);
  sigprocmask(SIG_BLOCK, &stops, &before);
  out << "Holding the probe lock on " << gamefiles::WorkingDirectory() << "/" << kProbeFileName << " for " << seconds
      << (seconds == 1 ? " second" : " seconds") << ", until " << ClockTime(until) << ".\n"
      << "Run sleuther --check in this game directory on the other machine now.\n";
  out.flush();
  bool early = false;
  for (std::time_t now = std::time(nullptr); now < until && !early; now = std::time(nullptr)) {
    struct timespec wait {1, 0};
    int got = sigtimedwait(&stops, nullptr, &wait);
    early = got > 0;
    if (!early) WriteValue(path, HolderText(here, until, ++value));
  }
  if (SameFile(probe.fd(), path)) gamefiles::sys::Unlink(path);
  probe.Close();
  sigprocmask(SIG_SETMASK, &before, nullptr);
  out << (early ? "Stopped: the probe lock is let go.\n" : "The probe lock is let go.\n");
  out.flush();
  return 0;
}

}  // namespace game
