// A data file opened for one operation, under one of the two sharing
// classes, and closed when the object goes away. See locked_file.cpp for the
// locking design.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "gamefiles/status.h"

namespace gamefiles {

enum class Sharing {
  SharedRead,  // read access; other readers welcome, writers refused
  Exclusive,   // read and write access; every other open refused
};

// Finds an existing file whatever the case of its name in the working
// directory; a file that does not exist yet gets the lower-case name.
std::string ResolveName(std::string_view name);

class LockedFile;

// A new content for a file opened Exclusive, written piece by piece into a
// temporary file beside it (for contents too large to build in memory at
// once). Commit puts it in the file's place with the guarantee of
// LockedFile::Replace; without Commit the file keeps its old content.
class Replacement {
 public:
  Replacement() = default;
  ~Replacement();
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  Status Append(std::string_view bytes);
  // Synced, renamed over the name; the LockedFile then refers to the new
  // content. Nothing more may be appended.
  Status Commit();

 private:
  friend class LockedFile;
  void Abandon();
  LockedFile* target_ = nullptr;
  int fd_ = -1;
  std::string temp_;
  std::uint64_t size_ = 0;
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
  // (unless `create`) or cannot be opened.
  static Status Open(std::string_view name, Sharing sharing, bool create, LockedFile& out);

  bool isOpen() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  const std::string& path() const { return path_; }
  Status Size(std::uint64_t& size) const;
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
};

}  // namespace gamefiles
