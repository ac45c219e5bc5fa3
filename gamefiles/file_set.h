// A change of several files at once that lands whole or not at all (a new
// mystery, a night's work). See file_set.cpp for the design.
#pragma once

#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/locked_file.h"
#include "gamefiles/mystery_lock.h"
#include "gamefiles/status.h"

namespace gamefiles {

class FileSet {
 public:
  FileSet() = default;
  // Without a commit nothing changes: the staged files go, the locks too.
  ~FileSet();
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Takes the mystery lock alone, finishes a commit that was cut off, then
  // takes the exclusive lock of every named file that exists: all of them
  // or none, never some held while waiting for the others. A file held by
  // another program is tried again through `wait`; Busy, naming it, when it
  // is still held at the end.
  static Status Take(const std::vector<std::string>& names, const BusyWait& wait, FileSet& out);

  // The file as it stands, open under its exclusive lock; not open when it
  // does not exist. `name` is one of the names given to Take.
  const LockedFile& Current(std::string_view name) const;
  bool Exists(std::string_view name) const { return Current(name).isOpen(); }

  // The new content of one of the files, whole or piece by piece; made
  // when it does not exist. Nothing changes before Commit.
  Status Stage(std::string_view name, std::string_view content);
  Status BeginStage(std::string_view name, Replacement*& out);

  // Every staged file in its place, or none of them: after the commit point
  // a crash leaves the rest to whichever program next takes the mystery
  // lock. The locks stay held until Release.
  Status Commit();
  void Release();

 private:
  struct Member {
    std::string name;
    LockedFile file;
    std::unique_ptr<Replacement> staged;
  };
  Member* Find(std::string_view name);
  const Member* Find(std::string_view name) const;

  MysteryLock lock_;
  std::vector<Member> members_;
};

// A commit was cut off after its commit point (the journal is there).
bool CommitPending();
// Finishes such a commit: every staged file renamed into place, the journal
// removed. Only for a holder of the mystery lock alone, so that the program
// that wrote the journal is known to be gone.
Status FinishCutOffCommit();

// Journals a killed committer left half written (".sleuther.commit.PID.tmp").
std::vector<std::string> JournalTemporaries();
// Removes them; only for a holder of the mystery lock alone.
void RemoveJournalTemporaries();

// Identity files a killed process left half made
// (".sleuther.mystery.PID.tmp"): those whose process is not alive here, or
// that are older than a minute at `now` (a writer on another machine takes
// milliseconds). Anyone may look; a name that is a link counts too.
std::vector<std::string> GoneIdentityTemporaries(std::time_t now);
// Removes them (the names only, never what a link names); returns them.
std::vector<std::string> RemoveGoneIdentityTemporaries(std::time_t now);

// The journal's name in the game directory.
inline constexpr const char* kCommitJournal = ".sleuther.commit";

}  // namespace gamefiles
