// Hand records.
//
// wea.dat plus the weapons in the hands of live visits always make the
// eleven weapons of the catalogue. A visit that is killed (SIGKILL, a power
// cut, the OOM killer) cannot put its weapon back, so every visit that
// carries one keeps a small record of it in the game directory: the file
// .sleuther.hand.PID.SERIAL (hidden, never a case-blind match for a data
// file), holding the mystery it was taken in and the weapon's name, and
// write-locked by the visit for as long as the record exists. The lock is
// an OFD lock, which dies with the process: a record whose lock can be taken
// belongs to a visit that is gone.
//
//   Taking: under wea.dat's exclusive lock the record is written and synced
//   first, then wea.dat is replaced without the weapon. A kill in between
//   leaves the weapon in both, and recovery finds it in wea.dat.
//   Dropping and putting back: wea.dat is replaced with the weapon first,
//   then the record is removed; a kill in between is the same case.
//   Recovery, by the next program that looks (a visit's start-up, nightly,
//   sleuther --check), under the mystery lock and wea.dat's exclusive lock:
//   a gone record of the standing mystery whose weapon wea.dat lacks puts
//   the weapon in a random empty cell; once wea.dat holds it the record is
//   removed. Records of a mystery that is over, or that cannot be read, are
//   removed. Each gone record stays locked by the recovering program until
//   it is removed, and wea.dat's lock keeps any other recoverer out, so a
//   weapon comes back once, never twice.
#include "gamefiles/hands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "gamefiles/file_calls.h"
#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/process_record.h"

namespace gamefiles {

namespace {

constexpr std::string_view kHeader = "sleuther hand 1\n";
constexpr std::size_t kCells = 100;

std::string RecordText(const MysteryId& mystery, std::string_view weapon) {
  return std::string(kHeader) + mystery.Text() + "\n" + std::string(weapon) + "\n";
}

// A record written before the mystery had an identity file names it by
// accuse.dat's device, inode and modification time. It belongs to the
// standing mystery while that accuse.dat is still in place (the device is
// left out: each client of a network file system reports its own).
bool ParseOlderMystery(std::string_view text, MysteryId& mystery) {
  std::uint64_t number[4] = {};
  for (std::uint64_t& n : number) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (error != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  }
  if (!text.empty()) return false;
  mystery = MysteryId{};  // a mystery that is over, unless it is the standing one
  struct stat st {};
  if (sys::Stat(ResolveName("accuse.dat"), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == number[1] &&
      static_cast<std::uint64_t>(st.st_mtim.tv_sec) == number[2] &&
      static_cast<std::uint64_t>(st.st_mtim.tv_nsec) == number[3]) {
    MysteryId standing;
    if (ReadMysteryId(standing).ok()) mystery = standing;
  }
  return true;
}

bool ParseRecord(std::string_view text, MysteryId& mystery, std::string& weapon) {
  if (text.substr(0, kHeader.size()) != kHeader) return false;
  text.remove_prefix(kHeader.size());
  std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  if (!MysteryId::Parse(text.substr(0, end), mystery) && !ParseOlderMystery(text.substr(0, end), mystery)) {
    return false;
  }
  text.remove_prefix(end + 1);
  end = text.find('\n');
  if (end == 0 || end == std::string_view::npos || end + 1 != text.size()) return false;
  weapon = std::string(text.substr(0, end));
  return true;
}

std::string NewRecordName(int attempt) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return std::string(kHandPrefix) + std::to_string(::getpid()) + "." + std::to_string(now.tv_sec) +
         std::to_string(now.tv_nsec) + std::to_string(attempt);
}

}  // namespace

Hand::~Hand() {
  if (fd_ >= 0) sys::Close(fd_);
}

Hand::Hand(Hand&& other) noexcept : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

Hand& Hand::operator=(Hand&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) sys::Close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

Status Hand::Take(const MysteryId& mystery, std::string_view weapon, Hand& out) {
  out.Discard();
  int fd = -1;
  std::string path;
  for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
    path = NewRecordName(attempt);
    fd = sys::Open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return Status::Failed("the weapon in hand", ErrorText(errno));
  auto fail = [&](int error) {
    sys::Close(fd);
    sys::Unlink(path);
    return Status::Failed("the weapon in hand", ErrorText(error));
  };
  if (!TryWriteLockRecord(fd)) return fail(errno);
  const std::string text = RecordText(mystery, weapon);
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = sys::Pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (wrote < 0) return fail(errno);
    if (wrote == 0) return fail(ENOSPC);
    done += static_cast<std::size_t>(wrote);
  }
  if (sys::Fsync(fd) != 0) return fail(errno);
  SyncDirectoryOf(path);
  out.fd_ = fd;
  out.path_ = std::move(path);
  return Status::Ok();
}

void Hand::Discard() {
  if (fd_ < 0) return;
  sys::Unlink(path_);
  sys::Close(fd_);
  fd_ = -1;
  path_.clear();
}

Status ListHands(std::vector<HandRecord>& out) {
  out.clear();
  for (const std::string& name : ProcessRecordNames(kHandPrefix)) {
    HandRecord record;
    record.path = name;
    int fd = OpenProcessRecord(name);
    if (fd < 0) continue;
    // A read lock is refused while the visit holds its write lock; one that
    // is granted goes with the descriptor a moment later.
    record.live = !sys::LockRange(fd, F_RDLCK);
    std::string text;
    record.readable = ReadProcessRecord(fd, text) && ParseRecord(text, record.mystery, record.weapon);
    sys::Close(fd);
    out.push_back(std::move(record));
  }
  return Status::Ok();
}

std::vector<std::string> LiveWeapons(const MysteryId& standing) {
  std::vector<HandRecord> records;
  ListHands(records);
  std::vector<std::string> weapons;
  for (const HandRecord& r : records) {
    if (r.live && r.readable && r.mystery == standing) weapons.push_back(r.weapon);
  }
  return weapons;
}

GoneHands::~GoneHands() {
  for (Record& r : records_) sys::Close(r.fd);
}

Status GoneHands::Collect(const MysteryId& standing) {
  for (Record& r : records_) sys::Close(r.fd);
  records_.clear();
  for (const std::string& name : ProcessRecordNames(kHandPrefix)) {
    int fd = OpenProcessRecord(name);
    if (fd < 0) continue;
    if (!TryWriteLockRecord(fd)) {  // its visit is alive
      sys::Close(fd);
      continue;
    }
    Record record;
    record.path = name;
    record.fd = fd;
    std::string text;
    MysteryId mystery;
    bool readable = ReadProcessRecord(fd, text) && ParseRecord(text, mystery, record.weapon);
    // An unreadable record or one of a mystery that is over holds nothing
    // that belongs in the mansion now.
    record.done = !readable || !standing.known || !(mystery == standing);
    if (record.done) record.weapon.clear();
    records_.push_back(std::move(record));
  }
  return Status::Ok();
}

int GoneHands::PutBack(std::vector<std::string>& cells, RandomSource& random) {
  int returned = 0;
  for (Record& r : records_) {
    if (r.done) continue;
    if (std::find(cells.begin(), cells.end(), r.weapon) != cells.end()) {
      r.done = true;  // put back before the cut, or taken and never removed
      continue;
    }
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < cells.size() && i < kCells; ++i) {
      if (cells[i].empty()) empty.push_back(i);
    }
    if (empty.empty()) continue;
    std::size_t pick = static_cast<std::size_t>(std::clamp(random.Draw(static_cast<int>(empty.size())), 1,
                                                           static_cast<int>(empty.size())) - 1);
    cells[empty[pick]] = r.weapon;
    r.done = true;
    ++returned;
  }
  return returned;
}

void GoneHands::Remove() {
  bool removed = false;
  for (Record& r : records_) {
    if (r.done) {
      sys::Unlink(r.path);
      removed = true;
    }
    sys::Close(r.fd);
  }
  records_.clear();
  if (removed) SyncDirectoryOf(std::string(kHandPrefix));
}

Status RecoverHands(RandomSource& random, int& returned) {
  returned = 0;
  GoneHands gone;
  MysteryId standing;
  Status status = ReadMysteryId(standing);
  if (!status.ok()) return status;
  if (ProcessRecordNames(kHandPrefix).empty()) return Status::Ok();
  LockedFile weapons;
  status = LockedFile::Open("wea.dat", Sharing::Exclusive, false, weapons);
  if (!status.ok()) return status;
  status = gone.Collect(standing);
  if (!status.ok() || gone.empty()) return status;
  std::string content;
  status = weapons.ReadAll(content);
  if (!status.ok()) return status;
  std::vector<std::string> cells = SplitItems(content);
  if (cells.size() < kCells) return Status::Failed(weapons.path(), "fewer than 100 cells");
  cells.resize(kCells);
  returned = gone.PutBack(cells, random);
  if (returned > 0) {
    std::string text;
    for (const std::string& cell : cells) text += cell + "\r\n";
    status = weapons.Replace(text);
    if (!status.ok()) {
      returned = 0;
      return status;
    }
  }
  gone.Remove();
  return Status::Ok();
}

}  // namespace gamefiles
