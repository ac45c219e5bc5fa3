// Visit records and the visit log.
//
// Every visit keeps a small record of itself in the game directory while it
// plays: the file .sleuther.visit.PID (hidden, never a case-blind match for
// a data file, never written or read through a link), holding when it
// started, when it was last heard of, its line, its place in the mansion
// and the player's name, and write-locked by
// the visit with an OFD lock, which dies with the process. `sleuther-admin
// who` reads the records; a record whose lock can be taken belongs to a
// visit that is gone. The record is written whole and locked before it
// takes its name (see Begin), so a recovery never meets a half-made one.
//
// When a visit ends (on every road out, through the door's exit) it appends
// one JSON line to visits.log and removes its record. The line goes in one
// write to a file opened with O_APPEND, so lines of visits ending at the
// same instant never mix, and a line is either there whole or not at all
// (the writes are far below a page). A visit that is killed writes nothing:
// the next start-up, or nightly, takes the gone record's lock, writes the
// line with "killed" and the last time it was heard of, and removes the
// record while it still holds the lock. A second recoverer that opened the
// record before that finds it unlinked once it gets the lock, and leaves
// it: each visit has one line.
//
// The log grows by about 150 bytes a visit; past kVisitLogBound (a BBS that
// never runs nightly) visits are no longer logged rather than fill the
// disk. nightly moves a log of kVisitLogRotate bytes or more to
// visits.log.1, so the log and the old one together hold the last weeks.
#include "gamefiles/visit_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <ctime>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/process_record.h"

namespace gamefiles {

namespace {

constexpr std::string_view kHeader = "sleuther visit 1\n";
constexpr std::string_view kVisitDraftPrefix = ".sleuther.visit-draft.";
// What the names of records and drafts begin with.
constexpr std::string_view kVisitNamesPrefix = ".sleuther.visit";
constexpr long kStaleDraftSeconds = 3600;

std::string RecordText(const VisitFacts& f) {
  return std::string(kHeader) + f.start + "\n" + f.seen + "\n" + f.line + "\n" +
         std::to_string(f.vertical) + " " + std::to_string(f.horizontal) + "\n" + f.playerJson + "\n" + f.player +
         "\n";
}

bool NextLine(std::string_view& text, std::string& line) {
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  line.assign(text.substr(0, end));
  text.remove_prefix(end + 1);
  return true;
}

bool Number(const std::string& text, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

bool ParseRecord(std::string_view text, VisitFacts& f) {
  if (text.substr(0, kHeader.size()) != kHeader) return false;
  text.remove_prefix(kHeader.size());
  std::string place;
  if (!NextLine(text, f.start) || !NextLine(text, f.seen) || !NextLine(text, f.line) || !NextLine(text, place) ||
      !NextLine(text, f.playerJson) || !NextLine(text, f.player) || !text.empty()) {
    return false;
  }
  std::size_t blank = place.find(' ');
  return blank != std::string::npos && Number(place.substr(0, blank), f.vertical) &&
         Number(place.substr(blank + 1), f.horizontal) && f.playerJson.size() >= 2 && f.playerJson.front() == '"';
}

bool ReadRecord(int fd, VisitFacts& facts) {
  std::string text;
  return ReadProcessRecord(fd, text) && ParseRecord(text, facts);
}

// Days from 1970-01-01 of a civil date (Howard Hinnant's algorithm).
long DaysFromCivil(long y, unsigned m, unsigned d) {
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

bool SecondsOf(std::string_view t, long& seconds) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return false;
  auto field = [&](std::size_t at, std::size_t width, long& out) {
    auto [end, error] = std::from_chars(t.data() + at, t.data() + at + width, out);
    return error == std::errc() && end == t.data() + at + width;
  };
  long y, mo, d, h, mi, s;
  if (!field(0, 4, y) || !field(5, 2, mo) || !field(8, 2, d) || !field(11, 2, h) || !field(14, 2, mi) ||
      !field(17, 2, s) || mo < 1 || mo > 12 || d < 1 || d > 31) {
    return false;
  }
  seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
  return true;
}

// The log's own texts as JSON strings; a control byte (the caller's line
// comes from the drop file) is escaped, so the line stays one JSON line.
std::string JsonText(std::string_view text) {
  std::string out = "\"";
  for (char ch : text) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b < 32 || b == 127) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", b);
      out += escaped;
      continue;
    }
    if (ch == '"' || ch == '\\') out += '\\';
    out += ch;
  }
  return out + "\"";
}

std::string DraftName() {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::string(kVisitDraftPrefix) + std::to_string(::getpid()) + "." + std::to_string(now.tv_sec) + "." +
         std::to_string(now.tv_nsec);
}

// A draft outlives its visit's start only when the visit was killed in the
// moment between making it and linking it. It is removed once unlocked and
// well past that moment (clocks of machines that share a mount may differ
// by minutes).
void RemoveIfStaleDraft(const std::string& name) {
  int fd = OpenProcessRecord(name);
  if (fd < 0) return;
  struct stat st {};
  if (TryWriteLockRecord(fd) && sys::Fstat(fd, &st) == 0 && st.st_nlink > 0 &&
      ::time(nullptr) - st.st_mtime > kStaleDraftSeconds) {
    sys::Unlink(name);
  }
  sys::Close(fd);
}

}  // namespace

VisitRecord::~VisitRecord() {
  if (fd_ >= 0) sys::Close(fd_);
}

Status VisitRecord::Begin(const VisitFacts& facts) {
  facts_ = facts;
  path_ = std::string(kVisitPrefix) + std::to_string(::getpid());
  // A record of this number left by a gone process of the same number is
  // closed first, so its line is not lost.
  int gone = 0;
  CloseGoneVisits(gone);
  // The record is made, locked and written under a draft name that no
  // recovery reads, and only then linked to its own name: a recovery that
  // meets a record always finds it whole and locked. (Made in place, a
  // recovery that opened it between the open and the lock took it for a
  // gone visit's and removed it, and the visit went unlogged.) link() and
  // not rename(): a live record of the same number (another machine's
  // process) is never replaced.
  std::string draft = DraftName();
  int fd = sys::Open(draft, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) return Status::Failed(path_, ErrorText(errno));
  if (!TryWriteLockRecord(fd)) {
    int error = errno;
    sys::Unlink(draft);
    sys::Close(fd);
    return Status::Failed(path_, ErrorText(error));
  }
  fd_ = fd;
  Write();
  int linked = sys::Link(draft, path_);
  int error = errno;
  if (linked != 0 && error != EEXIST) {
    // A file system without hard links: the name is taken only while free.
    struct stat st {};
    if (sys::Lstat(path_, &st) != 0 && errno == ENOENT) linked = sys::Rename(draft, path_);
  }
  sys::Unlink(draft);
  if (linked != 0) {
    sys::Close(fd_);
    fd_ = -1;
    return Status::Failed(path_, error == EEXIST ? "held by another process" : ErrorText(error));
  }
  return Status::Ok();
}

void VisitRecord::Write() {
  std::string text = RecordText(facts_);
  if (sys::Pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
    length_ = kUnknownLength;
    return;
  }
  // Cut only when the record grew shorter (one call fewer a move on a
  // shared mount; a place "9 10" and "10 9" are as long).
  if (text.size() < length_ && sys::Ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return;
  length_ = text.size();
}

void VisitRecord::Seen(int vertical, int horizontal, const std::string& now) {
  if (fd_ < 0) return;
  bool moved = vertical != facts_.vertical || horizontal != facts_.horizontal;
  if (!moved && MinutesBetween(facts_.seen, now) < 1) return;
  facts_.vertical = vertical;
  facts_.horizontal = horizontal;
  facts_.seen = now;
  Write();
}

void VisitRecord::End(const std::string& now, std::string_view ended) {
  if (fd_ < 0) return;
  AppendVisitLine(VisitLine(facts_, now, ended));
  sys::Unlink(path_);
  sys::Close(fd_);
  fd_ = -1;
}

std::vector<FoundVisit> ListVisits() {
  std::vector<FoundVisit> found;
  for (const std::string& name : ProcessRecordNames(kVisitPrefix)) {
    int fd = OpenProcessRecord(name);
    if (fd < 0) continue;
    FoundVisit visit;
    if (ReadRecord(fd, visit.facts)) {
      // A live visit holds the lock; the lock of a gone one is taken here
      // for a moment and let go with the descriptor.
      visit.live = !TryWriteLockRecord(fd);
      found.push_back(std::move(visit));
    }
    sys::Close(fd);
  }
  return found;
}

void CloseGoneVisits(int& count) {
  count = 0;
  // One listing finds the records and the drafts (a listing costs round
  // trips on a shared mount, and every start-up makes this one).
  for (const std::string& name : ProcessRecordNames(kVisitNamesPrefix)) {
    if (name.rfind(kVisitDraftPrefix, 0) == 0) {
      RemoveIfStaleDraft(name);
      continue;
    }
    if (name.rfind(kVisitPrefix, 0) != 0) continue;
    int fd = OpenProcessRecord(name);
    if (fd < 0) continue;
    struct stat st {};
    if (TryWriteLockRecord(fd) && sys::Fstat(fd, &st) == 0 && st.st_nlink > 0) {
      VisitFacts facts;
      if (ReadRecord(fd, facts)) {
        AppendVisitLine(VisitLine(facts, facts.seen, "killed"));
        ++count;
      }
      sys::Unlink(name);
    }
    sys::Close(fd);
  }
}

std::string VisitLine(const VisitFacts& f, const std::string& end, std::string_view ended) {
  return "{\"start\": " + JsonText(f.start) + ", \"end\": " + JsonText(end) + ", \"player\": " + f.playerJson +
         ", \"line\": " + JsonText(f.line) + ", \"minutes\": " + std::to_string(MinutesBetween(f.start, end)) +
         ", \"ended\": " + JsonText(ended) + "}\n";
}

Status AppendVisitLine(const std::string& line) {
  constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  bool made = false;
  int fd = sys::Open(kVisitLog, kFlags);
  if (fd < 0 && errno == ENOENT) {
    fd = sys::Open(kVisitLog, kFlags | O_CREAT | O_EXCL, 0644);
    made = fd >= 0;
    if (fd < 0 && errno == EEXIST) fd = sys::Open(kVisitLog, kFlags);
  }
  if (fd < 0) return Status::Failed(kVisitLog, ErrorText(errno));
  struct stat st {};
  Status status = Status::Ok();
  if (sys::Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    status = Status::Failed(kVisitLog, "not a regular file");
  } else if (static_cast<std::uint64_t>(st.st_size) + line.size() > kVisitLogBound) {
    status = Status::Failed(kVisitLog, "full until nightly rotates it");
  } else if (sys::Pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
    // O_APPEND: the write lands at the end whatever the offset says.
    status = Status::Failed(kVisitLog, ErrorText(errno));
  }
  // A log this write made and could not fill (a full disk) is not left
  // behind empty.
  if (!status.ok() && made) sys::Unlink(kVisitLog);
  sys::Close(fd);
  return status;
}

Status RotateVisitLog(bool& rotated) {
  rotated = false;
  int gone = 0;
  CloseGoneVisits(gone);
  struct stat st {};
  if (sys::Stat(kVisitLog, &st) != 0) return Status::Ok();
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) < kVisitLogRotate) return Status::Ok();
  if (sys::Rename(kVisitLog, kOldVisitLog) != 0) return Status::Failed(kVisitLog, ErrorText(errno));
  SyncDirectoryOf(kVisitLog);
  rotated = true;
  return Status::Ok();
}

int MinutesBetween(std::string_view start, std::string_view end) {
  long from = 0, to = 0;
  if (!SecondsOf(start, from) || !SecondsOf(end, to) || to < from) return 0;
  return static_cast<int>((to - from) / 60);
}

}  // namespace gamefiles
