// A data file opened for one operation, under one of the two sharing
// classes, and closed when the object goes away. See locked_file.cpp for the
// locking design.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <sys/stat.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/status.h"

namespace gamefiles {

enum class Sharing {
  SharedRead,  // read access; other readers welcome, writers refused
  Exclusive,   // read and write access; every other open refused
};

// The reason a system call failed, for the sysop ("no space left on device").
std::string ErrorText(int error);
// Makes the renames and removals in the directory of `path` durable.
void SyncDirectoryOf(const std::string& path);

// Finds an existing file whatever the case of its name in the working
// directory; a file that does not exist yet gets the lower-case name.
std::string ResolveName(std::string_view name);

// A file that another machine sharing the directory replaced by a rename
// between one call and the next answers ENOENT or ESTALE. PauseIfReplaced
// tells whether `error` is that and, while the wait for such a file (about
// ten seconds in all, counted in `waitedMs`) lasts, pauses before the caller
// opens it again.
bool PauseIfReplaced(int error, int& waitedMs);

class LockedFile;

// A new content for a file, written piece by piece into a temporary file
// beside it (for contents too large to build in memory at once). Commit puts
// it in the file's place with the guarantee of LockedFile::Replace; without
// Commit the file keeps its old content and the temporary goes.
//
// The temporary stands beside the file itself (the target of a symbolic
// link, which stays a link), carries the old file's owner, group and mode,
// and is write-locked while it exists: a temporary whose lock can be taken
// was left by a process that is gone.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  // A replacement for a file that does not exist yet (created by the
  // commit); only under the mystery lock, which keeps other creators out.
  static Status BeginNew(std::string_view name, Replacement& out);

  Status Append(std::string_view bytes);
  // Synced, renamed over the file; the LockedFile it came from then refers
  // to the new content. Nothing more may be appended.
  Status Commit();
  // Synced but not yet in place, for a commit of several files (FileSet).
  Status Seal();
  // The disk set to work on whatever is not yet on its way to it, so that
  // the syncs of several staged files wait for the disk together.
  void StartWriteback();

  bool active() const { return fd_ >= 0; }
  const std::string& temporary() const { return temp_; }
  const std::string& target() const { return target_; }  // the file itself, never a link

 private:
  friend class LockedFile;
  friend class FileSet;
  void Abandon();
  // After the rename: the LockedFile (if any) takes over the new file,
  // which stays locked.
  void Adopt();
  // Lets go of the temporary and leaves it where it is (for a commit that a
  // later program finishes).
  void Detach();
  LockedFile* owner_ = nullptr;
  int fd_ = -1;
  std::string temp_, target_;
  std::uint64_t size_ = 0;
  std::uint64_t submitted_ = 0;  // bytes already handed to the disk
};

// A file this process, run as root, made goes to the owner and group of
// its directory (one that root does not own), so that the BBS user can go
// on writing it.
void GiveToDirectoryOwner(int fd, const std::string& path);

// Writes all `size` bytes at `offset`, however many writes it takes; a
// failure names `path`.
Status WriteWhole(int fd, std::uint64_t offset, const std::uint8_t* data, std::size_t size, const std::string& path);

// Creates the temporary `path` (a name that holds this process's id) anew,
// never through a name someone planted: a file left there by a killed
// process that had the same id is removed first (the link, not what it
// names). -1 with errno set when it cannot.
int CreateOwnTemporary(const std::string& path, mode_t mode);

// Whether `name` is the name of a temporary for a file named `base`
// (".wea.dat.1234.tmp" for "wea.dat").
bool IsTemporaryName(std::string_view name, std::string_view base);
// The temporary files of a replacement of `target` (the file itself) left by
// processes that are gone: beside it, named for it, their lock free.
std::vector<std::string> StaleTemporaries(const std::string& target);
// The file a name finally stands for, following symbolic links; the name
// itself when it is no link or does not exist. Failed for a link whose
// owner is neither root nor the owner of the directory the name is in: one
// that another writer of the directory could have planted.
Status FollowLinks(const std::string& path, std::string& target);

// How LockedFile::Open treats a name that is a symbolic link.
enum class Links {
  DirectoryOwners,  // followed when every link is root's or the directory owner's
                    // and the file it leads to is the directory owner's
  Never,            // refused: a file of the game's own that no sysop links
};

class LockedFile {
 public:
  LockedFile() = default;
  ~LockedFile();
  LockedFile(LockedFile&&) noexcept;
  LockedFile& operator=(LockedFile&&) noexcept;
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  // Opens `name` (case-blind) and takes the lock without waiting: Busy when
  // another open holds a conflicting lock, Failed when the file is missing
  // (unless `create`), is not a regular file (a FIFO, a device: refused
  // without ever blocking) or cannot be opened.
  // A symbolic link is followed or refused as `links` says.
  static Status Open(std::string_view name, Sharing sharing, bool create, LockedFile& out,
                     Links links = Links::DirectoryOwners);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  Status Size(std::uint64_t& size) const;
  // The size the file had when the lock was taken (or as this object's own
  // writes left it), without asking the file system again.
  std::uint64_t sizeAtOpen() const { return sizeSeen_; }
  Status ReadAll(std::string& content) const;
  // Reads up to buffer.size() bytes at offset; `got` is what was read.
  Status ReadAt(std::uint64_t offset, std::span<std::uint8_t> buffer, std::size_t& got) const;
  // Writes the whole buffer at offset in one piece.
  Status WriteAt(std::uint64_t offset, std::span<const std::uint8_t> buffer);
  // Replaces the whole content so that a crash at any instant leaves either
  // the old or the new content: a temporary file, fsync, rename over the
  // name. Needs Exclusive. The object then refers to the new file.
  Status Replace(std::string_view content);
  // The same, with the new content written piece by piece (Replacement).
  Status BeginReplace(Replacement& out);
  Status Sync();
  void Close();

 private:
  friend class Replacement;
  int fd_ = -1;
  Sharing sharing_ = Sharing::SharedRead;
  std::string path_;
  std::uint64_t sizeSeen_ = 0;  // the size when the lock was taken, or as this object left it
  struct stat seen_ {};         // the file as the open found it: owner, group, mode
  bool viaLink_ = false;        // opened through a symbolic link
};

}  // namespace gamefiles
