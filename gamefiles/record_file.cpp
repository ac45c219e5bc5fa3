/*
 * Reads and writes numbered fixed-size records through a locked file, scans them in batches and
 * copies them into a staged replacement. Open takes the file's length once, under the lock, and an
 * append moves it on, so counting, bounds checks and the scanner all rest on that remembered size.
 * Record n starts at byte (n - 1) * record size. The rewrite works on the locked file directly and
 * finds the end by reading.
 */
#include "gamefiles/record_file.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <span>
#include <utility>

#include "gamefiles/file_calls.h"

namespace gamefiles {

Status RecordFile::Open(std::string_view name, std::size_t recordSize, Sharing sharing,
                        bool create, RecordFile& out) {
  // Emptied first, so when the open fails the caller holds a closed object that counts no records.
  out.Close();
  LockedFile file;
  Status status = LockedFile::Open(name, sharing, create, file);
  if (!status.ok()) return status;
  // Under the lock: nobody else changes it while this object holds it.
  const std::uint64_t size = file.sizeAtOpen();
  out.file_ = std::move(file);
  out.recordSize_ = recordSize;
  out.size_ = size;
  return Status::Ok();
}

std::size_t RecordFile::Count() const {
  // The division drops a torn tail: 300 bytes of 116-byte records count as 2.
  return recordSize_ == 0 ? 0 : static_cast<std::size_t>(size_ / recordSize_);
}

Status RecordFile::Read(std::size_t n, std::vector<std::uint8_t>& bytes, bool& found) const {
  found = false;
  // The buffer is zeroed and sized before the range check, so a caller who ignores `found` still
  // gets a full record of zeros.
  bytes.assign(recordSize_, 0);
  if (n < 1 || n > Count()) return Status::Ok();
  std::size_t got = 0;
  Status status = file_.ReadAt(static_cast<std::uint64_t>(n - 1) * recordSize_, bytes, got);
  if (!status.ok()) return status;
  found = got == recordSize_;
  return Status::Ok();
}

Status RecordFile::Write(std::size_t n, const std::vector<std::uint8_t>& bytes) {
  if (n < 1 || n > Count() + 1) return Status::Failed(file_.path(), "record number out of range");
  if (bytes.size() != recordSize_) return Status::Failed(file_.path(), "record of the wrong size");
  std::uint64_t offset = static_cast<std::uint64_t>(n - 1) * recordSize_;
  const bool grows = offset + recordSize_ > size_;
  if (grows) {
    // The room is taken first, without changing the size: on a full disk
    // the append is refused before a byte of it is written.
    if (sys::Fallocate(file_.fd(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                       static_cast<off_t>(recordSize_)) != 0 &&
        errno != EOPNOTSUPP && errno != ENOSYS) {
      return Status::Failed(file_.path(), ErrorText(errno));
    }
  }
  Status status = file_.WriteAt(offset, std::span<const std::uint8_t>(bytes));
  if (!status.ok()) {
    // Whatever part of a new record got in goes again, with any room
    // taken for it: the file is as it was.
    if (grows) sys::Ftruncate(file_.fd(), static_cast<off_t>(size_));
    return status;
  }
  // The size moves on only after the write succeeded, since the failure path cuts the file back to
  // it.
  if (grows) size_ = offset + recordSize_;
  return Status::Ok();
}

RecordScanner::RecordScanner(const RecordFile& file, std::size_t batch)
    : file_(file), batch_(batch == 0 ? 1 : batch) {}

bool RecordScanner::Next(std::span<const std::uint8_t>& record) {
  const std::size_t size = file_.recordSize();
  if (!status_.ok() || size == 0) return false;
  // Refills only when the batch is used up. With 600 records and a batch of 256, the reads fetch
  // 256, 256 and 88.
  if (at_ == inBuffer_) {
    std::size_t first = number_ + 1;
    if (first > file_.Count()) return false;
    std::size_t count = std::min(batch_, file_.Count() - first + 1);
    buffer_.resize(count * size);
    std::size_t got = 0;
    status_ = file_.file().ReadAt(static_cast<std::uint64_t>(first - 1) * size, buffer_, got);
    if (!status_.ok()) return false;
    inBuffer_ = got / size;  // a file cut short since the open ends the scan
    at_ = 0;
    if (inBuffer_ == 0) return false;
  }
  // The span points into the buffer, which the next refill overwrites.
  record = std::span<const std::uint8_t>(buffer_.data() + at_ * size, size);
  ++at_;
  ++number_;
  return true;
}

void RecordFile::Close() {
  file_.Close();
  size_ = 0;
}

Status RewriteRecords(const LockedFile& file, Replacement& staged, std::size_t recordSize, std::size_t sliceRecords,
                      const std::function<void(std::size_t number, std::span<std::uint8_t> record)>& change) {
  std::vector<std::uint8_t> slice(recordSize * sliceRecords);
  std::uint64_t offset = 0;
  std::size_t number = 0;
  for (;;) {
    std::size_t got = 0;
    Status status = file.ReadAt(offset, slice, got);
    if (!status.ok()) return status;
    if (got == 0) break;
    // Only whole records reach `change`: of 300 bytes read with 116-byte records, those at 0 and
    // 116 do, and the last 68 bytes are just appended below.
    for (std::size_t at = 0; at + recordSize <= got; at += recordSize) {
      change(++number, std::span<std::uint8_t>(slice.data() + at, recordSize));
    }
    status = staged.Append(std::string_view(reinterpret_cast<const char*>(slice.data()), got));
    if (!status.ok()) return status;
    offset += got;
    // A full slice is a whole number of records, so the next read starts on a record boundary; a
    // short one is taken as the end.
    if (got < slice.size()) break;
  }
  return Status::Ok();
}

}  // namespace gamefiles
