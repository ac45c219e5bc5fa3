// The line files (wea.dat, count.dat and the others) as any bytes: split
// into items as ReadItem reads them, and read from disk the way the game
// reads the grid and the day counter.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "gamefiles/line_file.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::EnterScratchDir(argc, argv, "items");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> items = gamefiles::SplitItems(text);
  std::size_t total = 0;
  for (const std::string& item : items) {
    total += item.size();
    // An unquoted item stops at a comma or a line end and never starts with
    // a blank; a quoted one holds no quote.
    if (item.find('"') != std::string::npos && item.find('\n') != std::string::npos) std::abort();
  }
  if (total > size) std::abort();

  FILE* f = std::fopen("wea.dat", "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (std::size_t count : {std::size_t{1}, std::size_t{100}}) {
    std::vector<std::string> read;
    gamefiles::Status status = gamefiles::ReadItems("WEA.DAT", count, read);
    if (status.ok() != (items.size() >= count)) std::abort();
    if (status.ok()) {
      if (read.size() != count) std::abort();
      for (std::size_t i = 0; i < count; ++i) {
        if (read[i] != items[i]) std::abort();
      }
    }
  }
  std::vector<std::string> all;
  if (!gamefiles::ReadAllItems("wea.dat", all).ok() || all != items) std::abort();
  return 0;
}
