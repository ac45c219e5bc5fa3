// A file of fixed-size records, numbered from 1, held open under one lock
// for one operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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
  // Writes record n in one piece; n may be Count() + 1 to append. An append
  // that cannot land whole (a full disk) leaves the file as it was.
  Status Write(std::size_t n, const std::vector<std::uint8_t>& bytes);
  void Close();
  bool isOpen() const { return file_.isOpen(); }
  LockedFile& file() { return file_; }
  const LockedFile& file() const { return file_; }
  std::size_t recordSize() const { return recordSize_; }

 private:
  LockedFile file_;
  std::size_t recordSize_ = 0;
  std::uint64_t size_ = 0;
};

// Reads the records of an open file in order, many to one system call, and
// hands them out one at a time: a scan of a file of many thousand records
// costs a few reads, not one per record.
class RecordScanner {
 public:
  explicit RecordScanner(const RecordFile& file, std::size_t batch = 256);
  // The next whole record, valid until the next call; false at the end of
  // the file or when a read failed (status()).
  bool Next(std::span<const std::uint8_t>& record);
  std::size_t number() const { return number_; }  // of the record given last
  const Status& status() const { return status_; }

 private:
  const RecordFile& file_;
  std::size_t batch_;
  std::vector<std::uint8_t> buffer_;
  std::size_t inBuffer_ = 0, at_ = 0;  // records held, and the next to give
  std::size_t number_ = 0;
  Status status_;
};

// Copies the records of `file` into `staged` a slice of `sliceRecords` at a
// time, never the whole file in memory, running `change` in place on each
// whole record (numbered from 1) on the way; a torn tail (no whole record)
// is copied as it is.
Status RewriteRecords(const LockedFile& file, Replacement& staged, std::size_t recordSize, std::size_t sliceRecords,
                      const std::function<void(std::size_t number, std::span<std::uint8_t> record)>& change);

}  // namespace gamefiles
