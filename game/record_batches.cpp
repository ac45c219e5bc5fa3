/*
 * Reads a record file in resumable passes, opening it anew for each one. Pass hands records from
 * next_ onward to the callback and moves next_ only when it succeeds, so a failed pass repeats
 * from the same record.
 */
#include "game/record_batches.h"

#include <algorithm>

#include "game/message_files.h"
#include "gamefiles/record_file.h"

namespace game {

RecordBatches::RecordBatches(std::string_view name, std::size_t recordSize,
                             std::size_t recordsPerRead)
    : name_(name), recordSize_(recordSize), recordsPerRead_(std::max<std::size_t>(recordsPerRead, 1)) {}

gamefiles::Status RecordBatches::Pass(const Take& take) {
  if (done_) return gamefiles::Status::Ok();
  gamefiles::RecordFile file;
  bool present = false;
  gamefiles::Status status =
      OpenRecordsIfPresent(name_, recordSize_, gamefiles::Sharing::SharedRead, file, present);
  if (!status.ok()) return status;
  if (!present) {
    done_ = true;
    return gamefiles::Status::Ok();
  }
  const std::size_t total = file.Count();
  std::size_t n = next_;
  finishing_ = false;
  while (n <= total) {
    // With 600 records, 256 to a read and n at 513, this asks for the last 88.
    const std::size_t want = std::min(recordsPerRead_, total - n + 1);
    buffer_.resize(want * recordSize_);
    std::size_t got = 0;
    status = file.file().ReadAt(static_cast<std::uint64_t>(n - 1) * recordSize_, buffer_, got);
    if (!status.ok()) return status;
    // The division drops a partial record at the end; after a short read the loop goes on from the
    // first record not yet taken.
    const std::size_t whole = got / recordSize_;
    if (whole == 0) break;  // shorter than it was a moment ago
    for (std::size_t i = 0; i < whole; ++i, ++n) {
      std::span<const std::uint8_t> record(buffer_.data() + i * recordSize_, recordSize_);
      bool more = take(n, record);
      if (finishing_) {
        next_ = n + 1;
        done_ = true;
        return gamefiles::Status::Ok();
      }
      if (!more) {
        // Returning here skips the loop's ++n; without the + 1 the next pass would hand out this
        // record again.
        next_ = n + 1;
        // Full at the last record: no pass is left to make.
        done_ = next_ > total;
        return gamefiles::Status::Ok();
      }
    }
  }
  next_ = n;
  done_ = true;
  return gamefiles::Status::Ok();
}

}  // namespace game
