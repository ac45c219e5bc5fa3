#include "gamefiles/record_file.h"

#include <algorithm>
#include <span>
#include <utility>

namespace gamefiles {

Status RecordFile::Open(std::string_view name, std::size_t recordSize, Sharing sharing,
                        bool create, RecordFile& out) {
  out.Close();
  LockedFile file;
  Status status = LockedFile::Open(name, sharing, create, file);
  if (!status.ok()) return status;
  std::uint64_t size = 0;
  status = file.Size(size);
  if (!status.ok()) return status;
  out.file_ = std::move(file);
  out.recordSize_ = recordSize;
  out.size_ = size;
  return Status::Ok();
}

std::size_t RecordFile::Count() const {
  return recordSize_ == 0 ? 0 : static_cast<std::size_t>(size_ / recordSize_);
}

Status RecordFile::Read(std::size_t n, std::vector<std::uint8_t>& bytes, bool& found) const {
  found = false;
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
  Status status = file_.WriteAt(offset, std::span<const std::uint8_t>(bytes));
  if (!status.ok()) return status;
  if (offset + recordSize_ > size_) size_ = offset + recordSize_;
  return Status::Ok();
}

RecordScanner::RecordScanner(const RecordFile& file, std::size_t batch)
    : file_(file), batch_(batch == 0 ? 1 : batch) {}

bool RecordScanner::Next(std::span<const std::uint8_t>& record) {
  const std::size_t size = file_.recordSize();
  if (!status_.ok() || size == 0) return false;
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
  record = std::span<const std::uint8_t>(buffer_.data() + at_ * size, size);
  ++at_;
  ++number_;
  return true;
}

void RecordFile::Close() {
  file_.Close();
  size_ = 0;
}

}  // namespace gamefiles
