/*
 * Reads and rewrites files of fixed-size records that are held together in one FileSet. TakeFiles
 * comes first, and the other functions work on the set it fills. Visiting, editing and dropping
 * records all run through ReadBatches; the two that change a file read the current content and
 * append the new one to a staged replacement. Nothing here commits the set, so that step is left
 * to the caller.
 */
#include "admin/file_edits.h"

#include <algorithm>

namespace admin {

namespace {

using gamefiles::FileSet;
using gamefiles::LockedFile;
using gamefiles::Status;

constexpr std::size_t kBatchBytes = 64 * 1024;

// Reads the file from the start in batches of whole records; `batch` gets
// each batch (whole records, and at the end a torn tail if there is one).
template <typename Batch>
Status ReadBatches(const LockedFile& file, std::size_t size, Batch batch) {
  std::uint64_t total = 0;
  Status status = file.Size(total);
  if (!status.ok()) return status;
  // Rounded down to whole records so that batches start on a record: size 100 gives 655 * 100 =
  // 65500 bytes. A record larger than the limit gets a batch of its own. `size` must not be 0.
  std::size_t perBatch = std::max<std::size_t>(1, kBatchBytes / size) * size;
  std::vector<std::uint8_t> buffer(perBatch);
  for (std::uint64_t at = 0; at < total;) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(perBatch, total - at)), got = 0;
    status = file.ReadAt(at, std::span<std::uint8_t>(buffer.data(), want), got);
    if (!status.ok()) return status;
    if (got == 0) break;  // the file grew shorter meanwhile: cannot be, it is held
    status = batch(at, std::span<std::uint8_t>(buffer.data(), got));
    if (!status.ok()) return status;
    at += got;
  }
  return Status::Ok();
}

}  // namespace

Status TakeFiles(const std::vector<std::string>& names, const Patience& patience, FileSet& out) {
  gamefiles::BusyWait wait;
  wait.waitMs = patience.waitMs;
  wait.stepMs = patience.stepMs;
  bool told = false;
  // The notice is given at the first wait only, while each call pauses for the time asked for.
  wait.sleep = [&](int ms) {
    if (!told) TellWaiting(patience, "");
    told = true;
    Patience step = patience;
    step.stepMs = ms;
    Pause(step);
  };
  return FileSet::Take(names, wait, out);
}

Status VisitRecords(const FileSet& set, const std::string& name, std::size_t size, const RecordVisit& visit) {
  if (!set.Exists(name)) return Status::Ok();
  return ReadBatches(set.Current(name), size, [&](std::uint64_t at, std::span<std::uint8_t> bytes) {
    // Turns the offset into a record number from 1: offset 65500 with size 100 is record 656.
    std::size_t first = static_cast<std::size_t>(at / size) + 1;
    // Stops before a torn tail: 250 bytes of size 100 give two records.
    for (std::size_t i = 0; (i + 1) * size <= bytes.size(); ++i) visit(first + i, bytes.subspan(i * size, size));
    return Status::Ok();
  });
}

Status EditRecords(FileSet& set, const std::string& name, std::size_t size, const RecordEdit& edit, bool& changed) {
  changed = false;
  if (!set.Exists(name)) return Status::Ok();
  const LockedFile& file = set.Current(name);
  // A first pass only looks, so an unchanged file is never rewritten.
  Status status = ReadBatches(file, size, [&](std::uint64_t at, std::span<std::uint8_t> bytes) {
    std::size_t first = static_cast<std::size_t>(at / size) + 1;
    // The first record that would change settles the question, so no later one is asked.
    for (std::size_t i = 0; !changed && (i + 1) * size <= bytes.size(); ++i) {
      changed = edit(first + i, bytes.subspan(i * size, size), false);
    }
    return Status::Ok();
  });
  if (!status.ok() || !changed) return status;
  gamefiles::Replacement* staged = nullptr;
  status = set.BeginStage(name, staged);
  if (!status.ok()) return status;
  return ReadBatches(file, size, [&](std::uint64_t at, std::span<std::uint8_t> bytes) {
    std::size_t first = static_cast<std::size_t>(at / size) + 1;
    // The edits alter the buffer, not the held file; the whole batch is then appended, torn tail
    // included.
    for (std::size_t i = 0; (i + 1) * size <= bytes.size(); ++i) edit(first + i, bytes.subspan(i * size, size), true);
    return staged->Append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  });
}

Status DropRecord(FileSet& set, const std::string& name, std::size_t size, std::size_t number) {
  gamefiles::Replacement* staged = nullptr;
  Status status = set.BeginStage(name, staged);
  if (!status.ok()) return status;
  // Numbers count from 1, so record 3 of size 10 starts at byte 20. A number past the end stages a
  // full copy.
  const std::uint64_t gone = static_cast<std::uint64_t>(number - 1) * size;
  return ReadBatches(set.Current(name), size, [&](std::uint64_t at, std::span<std::uint8_t> bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (gone < at || gone >= at + bytes.size()) return staged->Append(text);
    std::size_t cut = static_cast<std::size_t>(gone - at);
    Status appended = staged->Append(text.substr(0, cut));
    if (!appended.ok()) return appended;
    // Without the min, substr would throw when a torn tail is dropped: with 25 bytes and record 3
    // of size 10, cut + size is 30.
    return staged->Append(text.substr(std::min(text.size(), cut + size)));
  });
}

Status ReadTaken(const FileSet& set, const std::string& name, std::string& content) {
  content.clear();
  if (!set.Exists(name)) return Status::Ok();
  return set.Current(name).ReadAll(content);
}

Status ReadTakenRecord(const FileSet& set, const std::string& name, std::size_t size, std::size_t number,
                       std::vector<std::uint8_t>& record, bool& found) {
  found = false;
  if (!set.Exists(name) || number == 0) return Status::Ok();
  record.assign(size, 0);
  std::size_t got = 0;
  Status status = set.Current(name).ReadAt(static_cast<std::uint64_t>(number - 1) * size, record, got);
  // A record cut short by the end of the file counts as not found, though the status is still ok.
  found = status.ok() && got == size;
  return status;
}

}  // namespace admin
