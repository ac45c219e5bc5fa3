// The small files a live process keeps of itself in the game directory
// (visit records, hand records): hidden names with a fixed prefix, each
// write-locked by its process with an OFD lock that dies with it, so a
// record whose lock can be taken belongs to a process that is gone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gamefiles {

// The longest record read; anything past it makes a record garbled.
inline constexpr std::size_t kLongestProcessRecord = 4096;

// The names in the working directory that start with `prefix` and go on
// past it, sorted.
std::vector<std::string> ProcessRecordNames(std::string_view prefix);
// Opens a record for reading and locking without blocking or following a
// link; -1 when it cannot be opened or is no regular file.
int OpenProcessRecord(const std::string& path);
// Takes the write lock of the whole record; false while its process lives.
bool TryWriteLockRecord(int fd);
// The record's bytes, up to kLongestProcessRecord; false when unreadable.
bool ReadProcessRecord(int fd, std::string& text);

}  // namespace gamefiles
