// The batched scan over a record file: every whole record once, in order,
// with its number, whatever the batch size; a torn last record and a failed
// read end the scan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "gamefiles/file_calls.h"
#include "gamefiles/record_file.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using gamefiles::RecordFile;
using gamefiles::RecordScanner;
using sleuther_test::WorkDir;

constexpr std::size_t kSize = 4;

// Records "0000", "1111", ... of kSize bytes each, plus `tail` stray bytes.
std::string Records(int count, int tail = 0) {
  std::string bytes;
  // The digit wraps after ten records, so the eleventh looks like the first and only its number
  // tells them apart.
  for (int n = 0; n < count; ++n) bytes += std::string(kSize, static_cast<char>('0' + n % 10));
  return bytes + std::string(static_cast<std::size_t>(tail), 'x');
}

// What a scan gives, as "number:bytes" items.
std::vector<std::string> ScanAll(std::size_t batch, gamefiles::Status* status = nullptr) {
  RecordFile file;
  EXPECT_TRUE(RecordFile::Open("f.dat", kSize, gamefiles::Sharing::SharedRead, false, file).ok());
  RecordScanner scanner(file, batch);
  std::vector<std::string> seen;
  std::span<const std::uint8_t> record;
  // The span does not own its bytes, so each record is copied into a string before the next call.
  while (scanner.Next(record)) {
    seen.push_back(std::to_string(scanner.number()) + ":" +
                   std::string(reinterpret_cast<const char*>(record.data()), record.size()));
  }
  // Next() returns false both at the end and on a failure; only the status tells which.
  if (status) *status = scanner.status();
  return seen;
}

TEST(RecordScanner, EveryWholeRecordInOrderWhateverTheBatch) {
  struct Case {
    int records, tail;
    std::size_t batch;
  };
  // Nine records in batches of 3 end exactly on a batch, seven leave one over, and a batch of 100
  // holds them all. With stray bytes, 5 records and 3 bytes must still give five.
  for (Case c : {Case{0, 0, 3}, Case{1, 0, 3}, Case{7, 0, 3}, Case{9, 0, 3}, Case{9, 0, 1}, Case{9, 0, 100},
                 Case{5, 3, 2}, Case{0, 3, 2}}) {
    SCOPED_TRACE(std::to_string(c.records) + " records, " + std::to_string(c.tail) + " stray bytes, batch " +
                 std::to_string(c.batch));
    WorkDir dir;
    WorkDir::Put("f.dat", Records(c.records, c.tail));
    std::vector<std::string> want;
    for (int n = 0; n < c.records; ++n) want.push_back(std::to_string(n + 1) + ":" + std::string(kSize, '0' + n % 10));
    gamefiles::Status status;
    EXPECT_EQ(ScanAll(c.batch, &status), want);
    // A torn tail ends the scan without counting as an error.
    EXPECT_TRUE(status.ok());
  }
}

ssize_t FailingPread(int, void*, std::size_t, off_t) {
  errno = EIO;
  return -1;
}

TEST(RecordScanner, AFailedReadEndsTheScanWithItsStatus) {
  WorkDir dir;
  WorkDir::Put("f.dat", Records(5));
  RecordFile file;
  ASSERT_TRUE(RecordFile::Open("f.dat", kSize, gamefiles::Sharing::SharedRead, false, file).ok());
  // Replaced only after the file is open, so the failure falls on the scan; an ASSERT returning
  // earlier leaves no fault installed.
  gamefiles::FileCalls().pread = FailingPread;
  RecordScanner scanner(file, 2);
  std::span<const std::uint8_t> record;
  bool any = scanner.Next(record);
  gamefiles::FileCalls() = gamefiles::RealFileCalls();
  EXPECT_FALSE(any);
  EXPECT_FALSE(scanner.status().ok());
  // A read error must not look like a lock held by another, which is the case that gets retried.
  EXPECT_FALSE(scanner.status().busy());
}

}  // namespace
