// Commits of several files.
//
// A new mystery changes eleven files and a night's work four; a kill, a
// full disk or a power cut must leave either all of them old or all of them
// new. A commit goes in four steps:
//
//   1. Take: the mystery lock alone (mystery_lock.cpp), then the exclusive
//      lock of every file that will change. Either all are taken or none is
//      kept: one that is busy lets go of everything, and the next attempt
//      comes after a pause, so no program ever holds some files while it
//      waits for others.
//   2. Stage: each new content goes into a temporary file beside its target
//      (replacement rules of locked_file.cpp: the target of a link, the old
//      owner, group and mode, the temporary write-locked), and is synced.
//      A large one is handed to the disk while it is written, and all of
//      them together before the first sync, so the syncs wait for the disk
//      once rather than one file after another.
//   3. The commit point: a journal naming every temporary and its target is
//      written, synced and renamed into place as .sleuther.commit, in one
//      step. Before it nothing has changed; after it the commit will be
//      finished whatever happens.
//   4. Each temporary is renamed over its target, the directories synced,
//      the journal removed. The targets' locks and the staged files' own
//      locks are held until every rename is done, so that no visit sees
//      part of a commit.
//
// A commit of one file needs no journal: its rename is the commit point.
//
// Recovery. A program that holds the mystery lock alone and finds a
// journal knows its writer is gone (the writer held the lock for its whole
// run). It renames each temporary that is still there over its target
// (renames are idempotent: one already done left no temporary) and removes
// the journal: roll forward. Staged files without a journal belong to a
// commit that never reached its point; they are temporaries of a gone
// process like any other, removed by the next replacement of their file.
//
// The journal names its files by the paths the commit used: a NUL after
// each (a name may hold any other byte), the temporary first, its target
// second. Recovery renames only a temporary that stands beside its target
// and bears its name, so a damaged journal can move nothing else.
#include "gamefiles/file_set.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <string>
#include <utility>

#include "gamefiles/file_calls.h"

namespace gamefiles {

namespace {

constexpr std::string_view kJournalHeader = "sleuther commit 1\n";
constexpr std::string_view kJournalEnd = "end\n";
// The longest a committer waits, in one attempt, for the visits inside an
// operation to finish it.
constexpr int kDrainMs = 2000;

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool Exists(const std::string& path) {
  struct stat st {};
  return sys::Lstat(path, &st) == 0;
}

// A file to take: there, or behind a link that leads to it.
bool FileThere(const std::string& path) {
  struct stat st {};
  return sys::Stat(path, &st) == 0;
}

struct JournalEntry {
  std::string temporary, target;
};

std::string JournalText(const std::vector<JournalEntry>& entries) {
  std::string text(kJournalHeader);
  for (const JournalEntry& e : entries) {
    text += e.temporary;
    text += '\0';
    text += e.target;
    text += '\0';
  }
  text += kJournalEnd;
  return text;
}

// False for anything but a whole journal.
bool ParseJournal(std::string_view text, std::vector<JournalEntry>& entries) {
  entries.clear();
  if (text.substr(0, kJournalHeader.size()) != kJournalHeader) return false;
  text.remove_prefix(kJournalHeader.size());
  while (text != kJournalEnd) {
    std::size_t first = text.find('\0');
    if (first == std::string_view::npos) return false;
    std::size_t second = text.find('\0', first + 1);
    if (second == std::string_view::npos) return false;
    entries.push_back({std::string(text.substr(0, first)), std::string(text.substr(first + 1, second - first - 1))});
    text.remove_prefix(second + 1);
  }
  return true;
}

// A temporary of the target, beside it.
bool Plausible(const JournalEntry& e) {
  auto [tempDir, tempBase] = SplitPath(e.temporary);
  auto [targetDir, targetBase] = SplitPath(e.target);
  return !targetBase.empty() && tempDir == targetDir && IsTemporaryName(tempBase, targetBase);
}

// Written beside its final name, synced, renamed into place: the commit point.
Status WriteJournal(const std::vector<JournalEntry>& entries) {
  const std::string temp = std::string(kCommitJournal) + "." + std::to_string(::getpid()) + ".tmp";
  const std::string text = JournalText(entries);
  // One left by a process of our id is a killed one's: the caller holds
  // the mystery lock alone, so no live writer has it.
  int fd = CreateOwnTemporary(temp, 0600);
  if (fd < 0) return Status::Failed(kCommitJournal, ErrorText(errno));
  Status wrote = WriteWhole(fd, 0, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), kCommitJournal);
  if (!wrote.ok()) {
    sys::Close(fd);
    sys::Unlink(temp);
    return wrote;
  }
  if (sys::Fsync(fd) != 0 || sys::Rename(temp, kCommitJournal) != 0) {
    Status failed = Status::Failed(kCommitJournal, ErrorText(errno));
    sys::Close(fd);
    sys::Unlink(temp);
    return failed;
  }
  sys::Close(fd);
  SyncDirectoryOf(kCommitJournal);
  return Status::Ok();
}

void SyncDirectories(const std::vector<JournalEntry>& entries) {
  std::vector<std::string> done;
  for (const JournalEntry& e : entries) {
    std::string dir = SplitPath(e.target).first;
    if (std::find(done.begin(), done.end(), dir) != done.end()) continue;
    done.push_back(dir);
    SyncDirectoryOf(e.target);
  }
}

void RemoveJournal() {
  sys::Unlink(kCommitJournal);
  SyncDirectoryOf(kCommitJournal);
}

Status ReadJournal(std::string& text) {
  text.clear();
  int fd = sys::Open(kCommitJournal, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Status::Failed(kCommitJournal, ErrorText(errno));
  struct stat st {};
  if (sys::Fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    sys::Close(fd);
    return Status::Failed(kCommitJournal, "not a regular file");
  }
  char chunk[4096];
  off_t at = 0;
  for (;;) {
    ssize_t got = sys::Pread(fd, chunk, sizeof chunk, at);
    if (got < 0) {
      Status failed = Status::Failed(kCommitJournal, ErrorText(errno));
      sys::Close(fd);
      return failed;
    }
    if (got == 0) break;
    text.append(chunk, static_cast<std::size_t>(got));
    at += got;
  }
  sys::Close(fd);
  return Status::Ok();
}

// The temporaries (".NAME.PID.tmp") of one of the game directory's hidden
// files, `hidden` with its leading dot.
std::vector<std::string> TemporariesOf(std::string_view hidden) {
  std::vector<std::string> found;
  DIR* listing = sys::OpenDir(".");
  if (!listing) return found;
  std::string_view base = hidden.substr(1);
  while (struct dirent* entry = sys::ReadDir(listing)) {
    if (IsTemporaryName(entry->d_name, base)) found.emplace_back(entry->d_name);
  }
  sys::CloseDir(listing);
  return found;
}

// The process number in ".NAME.PID.tmp"; 0 when it is none a process has.
pid_t TemporaryProcess(std::string_view name) {
  name.remove_suffix(4);
  std::string_view digits = name.substr(name.rfind('.') + 1);
  long long pid = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  if (error != std::errc() || end != digits.data() + digits.size() || pid <= 0 ||
      pid > std::numeric_limits<pid_t>::max()) {
    return 0;
  }
  return static_cast<pid_t>(pid);
}

// Never kill() with 0 or less: that would name a whole process group.
bool ProcessAlive(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

}  // namespace

std::vector<std::string> JournalTemporaries() { return TemporariesOf(kCommitJournal); }

std::vector<std::string> GoneIdentityTemporaries(std::time_t now) {
  constexpr std::time_t kOldSeconds = 60;
  std::vector<std::string> gone;
  for (const std::string& name : TemporariesOf(kMysteryIdFile)) {
    struct stat st {};
    // The name itself, never what a link names.
    if (sys::Lstat(name, &st) != 0) continue;
    if (!ProcessAlive(TemporaryProcess(name)) || now - st.st_mtim.tv_sec > kOldSeconds) gone.push_back(name);
  }
  return gone;
}

std::vector<std::string> RemoveGoneIdentityTemporaries(std::time_t now) {
  std::vector<std::string> removed;
  for (const std::string& name : GoneIdentityTemporaries(now)) {
    if (sys::Unlink(name) == 0) removed.push_back(name);
  }
  return removed;
}

// Only a holder of the mystery lock alone writes a journal, so every one
// found then is stale.
void RemoveJournalTemporaries() {
  for (const std::string& name : JournalTemporaries()) sys::Unlink(name);
}

bool CommitPending() {
  struct stat st {};
  return sys::Lstat(kCommitJournal, &st) == 0;
}

Status FinishCutOffCommit() {
  std::string text;
  Status status = ReadJournal(text);
  if (!status.ok()) return status;
  std::vector<JournalEntry> entries;
  if (!ParseJournal(text, entries)) {
    // Never renamed into place half written; whatever this is, nothing can
    // be finished from it.
    RemoveJournal();
    return Status::Ok();
  }
  std::vector<LockedFile> targets;
  for (const JournalEntry& e : entries) {
    if (!Plausible(e) || !Exists(e.target)) continue;
    LockedFile target;
    status = LockedFile::Open(e.target, Sharing::Exclusive, false, target);
    if (status.busy()) return status;
    targets.push_back(std::move(target));
  }
  for (const JournalEntry& e : entries) {
    if (!Plausible(e) || !Exists(e.temporary)) continue;  // renamed before the cut
    if (sys::Rename(e.temporary, e.target) != 0) return Status::Failed(e.target, ErrorText(errno));
  }
  SyncDirectories(entries);
  RemoveJournal();
  return Status::Ok();
}

FileSet::~FileSet() { Release(); }

void FileSet::Release() {
  members_.clear();
  lock_.Release();
}

FileSet::Member* FileSet::Find(std::string_view name) {
  for (Member& m : members_) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

const FileSet::Member* FileSet::Find(std::string_view name) const {
  for (const Member& m : members_) {
    if (m.name == name) return &m;
  }
  return nullptr;
}

Status FileSet::Take(const std::vector<std::string>& names, const BusyWait& wait, FileSet& out) {
  Waiter waiter(wait);
  for (;;) {
    out.Release();
    Status status = out.lock_.TryExclusive(waiter, kDrainMs);
    if (status.ok() && CommitPending()) status = FinishCutOffCommit();
    if (status.ok()) {
      RemoveJournalTemporaries();
      RemoveGoneIdentityTemporaries(std::time(nullptr));
    }
    for (std::size_t i = 0; status.ok() && i < names.size(); ++i) {
      Member m;
      m.name = names[i];
      if (FileThere(ResolveName(names[i]))) status = LockedFile::Open(names[i], Sharing::Exclusive, false, m.file);
      out.members_.push_back(std::move(m));
    }
    if (status.ok()) return status;
    out.Release();
    if (!status.busy() || !waiter.Pause(wait.stepMs)) return status;
  }
}

const LockedFile& FileSet::Current(std::string_view name) const {
  static const LockedFile kNone;
  const Member* m = Find(name);
  return m ? m->file : kNone;
}

Status FileSet::BeginStage(std::string_view name, Replacement*& out) {
  out = nullptr;
  Member* m = Find(name);
  if (!m) return Status::Failed(std::string(name), "not taken for the commit");
  m->staged = std::make_unique<Replacement>();
  Status status = m->file.isOpen() ? m->file.BeginReplace(*m->staged) : Replacement::BeginNew(name, *m->staged);
  if (!status.ok()) {
    m->staged.reset();
    return status;
  }
  // A file the commit makes is held like the others once it is in place.
  m->staged->owner_ = &m->file;
  out = m->staged.get();
  return Status::Ok();
}

Status FileSet::Stage(std::string_view name, std::string_view content) {
  Replacement* staged = nullptr;
  Status status = BeginStage(name, staged);
  if (!status.ok()) return status;
  return staged->Append(content);
}

Status FileSet::Commit() {
  std::vector<Member*> staged;
  for (Member& m : members_) {
    if (m.staged && m.staged->active()) staged.push_back(&m);
  }
  auto abandon = [&] {
    for (Member* m : staged) m->staged.reset();
  };
  for (Member* m : staged) m->staged->StartWriteback();
  for (Member* m : staged) {
    Status status = m->staged->Seal();
    if (!status.ok()) {
      abandon();
      return status;
    }
  }
  std::vector<JournalEntry> entries;
  for (Member* m : staged) entries.push_back({m->staged->temporary(), m->staged->target()});
  const bool journal = staged.size() > 1;
  if (journal) {
    Status status = WriteJournal(entries);
    if (!status.ok()) {
      abandon();
      return status;
    }
  }
  for (Member* m : staged) {
    if (sys::Rename(m->staged->temporary(), m->staged->target()) == 0) continue;
    Status failed = Status::Failed(m->staged->target(), ErrorText(errno));
    if (!journal) {
      abandon();
      return failed;
    }
    // Past the commit point: the staged files stay for the next program.
    for (Member* left : staged) left->staged->Detach();
    failed.reason += "; the next program to open the game directory finishes the change";
    return failed;
  }
  SyncDirectories(entries);
  if (journal) RemoveJournal();
  for (Member* m : staged) m->staged->Adopt();
  return Status::Ok();
}

}  // namespace gamefiles
