// A pass walks the file through one block of kBlockSize bytes: each item is
// found by the same steps as SplitItems takes over the whole text, with the
// bytes fetched from the block (read again where the position leaves it).
// A double quote's partner is searched for ahead through the file, block by
// block, so an item that runs across lines is never held whole: only its
// first longestItem bytes are kept. The position between passes is a byte
// offset, which stays good while the file only grows (a win appends a line
// by replacing the file with its old bytes and one line more).
#include "gamefiles/item_scan.h"

#include <algorithm>
#include <cstring>

#include "gamefiles/locked_file.h"

namespace gamefiles {

namespace {

constexpr std::uint64_t kNone = ~std::uint64_t{0};

// The file's bytes as one text of `size` bytes, read a block at a time.
class BlockText {
 public:
  BlockText(const LockedFile& file, std::uint64_t size, std::vector<std::uint8_t>& block)
      : file_(file), size_(size), block_(block) {}

  std::uint64_t size() const { return size_; }
  const Status& status() const { return status_; }

  // The byte at `at` (< size()); a failed read ends the text there.
  char At(std::uint64_t at) {
    if (at - start_ >= length_ && !Load(at)) return '\0';
    return static_cast<char>(block_[static_cast<std::size_t>(at - start_)]);
  }

  // The first double quote at or after `from`; kNone when there is none.
  std::uint64_t FindQuote(std::uint64_t from) {
    for (std::uint64_t at = from; at < size_;) {
      if (at - start_ >= length_ && !Load(at)) return kNone;
      const std::uint8_t* begin = block_.data() + (at - start_);
      const void* quote = std::memchr(begin, '"', static_cast<std::size_t>(start_ + length_ - at));
      if (quote) return at + static_cast<std::uint64_t>(static_cast<const std::uint8_t*>(quote) - begin);
      at = start_ + length_;
    }
    return kNone;
  }

  // Appends the bytes from `from` to `to` to `out`, up to `room` of them.
  void Copy(std::uint64_t from, std::uint64_t to, std::size_t room, std::string& out) {
    to = std::min(to, from + room);
    for (std::uint64_t at = from; at < to;) {
      if (at - start_ >= length_ && !Load(at)) return;
      std::uint64_t end = std::min(to, start_ + length_);
      out.append(reinterpret_cast<const char*>(block_.data() + (at - start_)), static_cast<std::size_t>(end - at));
      at = end;
    }
  }

  // Just past the line end (LF, or CR LF) that starts at `at`, if one does.
  bool AtLineEnd(std::uint64_t at, std::uint64_t& next) {
    if (at < size_ && At(at) == '\n') {
      next = at + 1;
      return true;
    }
    if (at + 1 < size_ && At(at) == '\r' && At(at + 1) == '\n') {
      next = at + 2;
      return true;
    }
    return false;
  }

 private:
  bool Load(std::uint64_t at) {
    std::size_t got = 0;
    Status read = status_.ok() ? file_.ReadAt(at, block_, got) : status_;
    if (!read.ok() || got == 0) {
      // Short of what the size promised: the text ends here, and a read
      // that failed fails the pass.
      if (!read.ok()) status_ = read;
      if (read.ok()) status_ = Status::Failed(file_.path(), "shorter than its size");
      size_ = at;
      return false;
    }
    start_ = at;
    // Bytes past the size (another program's unlocked append) are not ours.
    length_ = std::min<std::uint64_t>(got, size_ - at);
    return true;
  }

  const LockedFile& file_;
  std::uint64_t size_;
  std::vector<std::uint8_t>& block_;
  std::uint64_t start_ = 0, length_ = 0;
  Status status_ = Status::Ok();
};

// The first double quote at or after `from`, kNone when none is left; the
// stretch [freeFrom, freeTo) is known to hold none, and grows by what this
// search finds without one.
std::uint64_t FindClosingQuote(BlockText& text, std::uint64_t from, std::uint64_t& freeFrom, std::uint64_t& freeTo) {
  bool known = from >= freeFrom && from < freeTo;
  if (known && freeTo >= text.size()) return kNone;
  std::uint64_t close = text.FindQuote(known ? freeTo : from);
  if (close == kNone) {
    if (!known) freeFrom = from;
    freeTo = text.size();
  }
  return close;
}

}  // namespace

ItemScan::ItemScan(std::string_view name, std::size_t longestItem, std::size_t blockSize)
    : name_(name), longestItem_(longestItem), blockSize_(std::max<std::size_t>(blockSize, 1)) {}

Status ItemScan::Pass(const Take& take) {
  if (done_) return Status::Ok();
  LockedFile file;
  Status status = LockedFile::Open(name_, Sharing::SharedRead, false, file);
  std::uint64_t size = 0;
  if (status.ok()) status = file.Size(size);
  if (!status.ok()) return status;
  block_.resize(blockSize_);
  BlockText text(file, size, block_);
  Position p = position_;
  std::string item;
  bool more = true;
  bool finished = false;
  // One turn of SplitItems' loop a step; `more` goes false when `take`
  // has had enough.
  auto give = [&](std::string_view shown) { more = take(shown) && more; };
  while (more) {
    if (p.emptyItemDue) {
      p.emptyItemDue = false;
      give({});
      continue;
    }
    if (p.at >= text.size()) {
      finished = true;
      break;
    }
    item.clear();
    std::uint64_t at = p.at, next = 0;
    while (at < text.size() && text.At(at) == ' ') ++at;
    if (at < text.size() && text.At(at) == '"') {
      std::uint64_t close = FindClosingQuote(text, at + 1, p.quoteFreeFrom, p.quoteFreeTo);
      if (close == kNone) {
        // No closing quote: the item is the rest of its line.
        std::uint64_t end = at + 1;
        while (end < text.size() && !text.AtLineEnd(end, next)) ++end;
        text.Copy(at + 1, end, longestItem_, item);
        p.at = end < text.size() ? next : end;
      } else {
        text.Copy(at + 1, close, longestItem_, item);
        at = close + 1;
        while (at < text.size() && text.At(at) != ',' && !text.AtLineEnd(at, next)) ++at;
        if (at < text.size() && text.At(at) == ',' && at + 1 == text.size()) p.emptyItemDue = true;
        if (at < text.size()) at = text.At(at) == ',' ? at + 1 : next;
        p.at = at;
      }
    } else {
      std::uint64_t end = at;
      while (end < text.size() && text.At(end) != ',' && !text.AtLineEnd(end, next)) ++end;
      text.Copy(at, end, longestItem_, item);
      if (end >= text.size()) {
        p.at = text.size();
      } else {
        bool comma = text.At(end) == ',';
        p.at = comma ? end + 1 : next;
        // A comma always has an item after it, even at the very end.
        if (comma && p.at == text.size()) p.emptyItemDue = true;
      }
    }
    if (!text.status().ok()) break;
    give(item);
  }
  file.Close();
  if (!text.status().ok()) return text.status();
  position_ = p;
  done_ = finished;
  return Status::Ok();
}

}  // namespace gamefiles
