// The items of a line file read in bounded memory (the Hall of Fame, which
// grows by a line a win and is never cut), split exactly as SplitItems
// splits the whole text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gamefiles/status.h"

namespace gamefiles {

class ItemScan {
 public:
  // `take` gets each item in turn; false ends the pass after that item.
  using Take = std::function<bool(std::string_view item)>;

  // An item longer than `longestItem` bytes is handed out cut there (the
  // rest is passed over); `blockSize` is how much is read at a time.
  explicit ItemScan(std::string_view name, std::size_t longestItem = kLongestItem,
                    std::size_t blockSize = kBlockSize);

  // One pass: opens the file for shared reading, hands out the items from
  // where the last pass stopped, closes. Failed when the file is missing or
  // cannot be read; after a failure nothing counts as read, so the pass may
  // run again.
  Status Pass(const Take& take);
  bool done() const { return done_; }

  static constexpr std::size_t kLongestItem = 32767;  // a BASIC string's longest
  static constexpr std::size_t kBlockSize = 64 * 1024;

 private:
  // Where the scan stands between passes.
  struct Position {
    std::uint64_t at = 0;
    bool emptyItemDue = false;  // a comma that ended the text
    // A stretch known to hold no double quote, so that an unclosed quote
    // does not make every later search read the rest of the file again.
    std::uint64_t quoteFreeFrom = 0, quoteFreeTo = 0;
  };

  std::string name_;
  std::size_t longestItem_, blockSize_;
  Position position_;
  bool done_ = false;
  std::vector<std::uint8_t> block_;
};

}  // namespace gamefiles
