// Reading a record file for a screen without holding it while the screen is
// shown. Output may wait for the caller (a pause, or a line stopped by XOFF),
// and no node may be kept off a data file by a caller's wait: so the records
// are read in passes, each under its own shared lock, and what a pass chose
// is shown after the lock has gone. A pass takes a bounded number of
// records, so a file of tens of thousands never sits in memory at once; the
// next pass goes on after the last record the one before it read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "game/file_retry.h"
#include "game/visit.h"
#include "gamefiles/status.h"

namespace game {

class RecordBatches {
 public:
  // `take` gets each whole record with its number; false ends the pass (the
  // batch is full) after that record.
  using Take = std::function<bool(std::size_t number, std::span<const std::uint8_t> record)>;

  RecordBatches(std::string_view name, std::size_t recordSize, std::size_t recordsPerRead = 256);

  // One pass: opens the file for shared reading, hands out the records from
  // where the last pass stopped, closes. A missing file holds no records.
  // After a failure nothing counts as read, so the pass may run again.
  gamefiles::Status Pass(const Take& take);
  // Ends the scan after the record being taken (from inside `take`).
  void Finish() { finishing_ = true; }

  bool done() const { return done_; }
  // The records passed over so far: at the end, the records the file held.
  std::size_t count() const { return next_ - 1; }

 private:
  std::string name_;
  std::size_t recordSize_, recordsPerRead_;
  std::size_t next_ = 1;
  bool done_ = false, finishing_ = false;
  std::vector<std::uint8_t> buffer_;
};

// Shows the records that `pick` chooses, at most `perPass` of them from one
// pass: `begin` runs once after the first pass, `show` for each chosen item,
// both with the file closed. A busy file goes through the retry prompt.
template <class Item, class Pick, class Begin, class Show>
void ShowInBatches(Visit& v, RecordBatches& batches, std::size_t perPass, Pick&& pick,
                   Begin&& begin, Show&& show) {
  std::vector<Item> items;
  bool first = true;
  while (!batches.done()) {
    WithRetry(v, [&] {
      items.clear();
      return batches.Pass([&](std::size_t n, std::span<const std::uint8_t> record) {
        std::optional<Item> item = pick(n, record);
        if (item) items.push_back(std::move(*item));
        return items.size() < perPass;
      });
    });
    if (first) begin();
    first = false;
    for (const Item& item : items) show(item);
  }
  if (first) begin();
}

}  // namespace game
