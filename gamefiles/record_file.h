// A file of fixed-size records, numbered from 1, held open under one lock
// for one operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "gamefiles/locked_file.h"
#include "gamefiles/status.h"

namespace gamefiles {

class RecordFile {
 public:
  // Missing file: created when `create`, else Failed.
  static Status Open(std::string_view name, std::size_t recordSize, Sharing sharing, bool create,
                     RecordFile& out);
  std::size_t Count() const;  // whole records in the file
  // Record n (1-based) into `bytes`; false when there is no whole record n.
  Status Read(std::size_t n, std::vector<std::uint8_t>& bytes, bool& found) const;
  // Writes record n in one piece; n may be Count() + 1 to append.
  Status Write(std::size_t n, const std::vector<std::uint8_t>& bytes);
  void Close();
  bool isOpen() const { return file_.isOpen(); }
  LockedFile& file() { return file_; }

 private:
  LockedFile file_;
  std::size_t recordSize_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace gamefiles
