// The record files (players.dat, MESSAGES.DAT, TEAMS.DAT) as any bytes on
// disk: opened through RecordFile, every whole record read and decoded, and
// each decoded record encoded back to exactly the bytes it came from.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "fuzz/scratch_dir.h"
#include "gamefiles/record_file.h"
#include "gamefiles/records.h"

namespace {

// What the game asks of each decoded record.
std::size_t Look(const gamefiles::PlayerRecord& r) { return gamefiles::Trimmed(r.PlayerName).size(); }
std::size_t Look(const gamefiles::MessageRecord& r) {
  return r.IsFree() ? 0 : gamefiles::Trimmed(r.Recipient).size() + gamefiles::Trimmed(r.Sender).size();
}
std::size_t Look(const gamefiles::TeamRecord& r) {
  std::size_t n = r.IsPlaceholder() ? 1 : 0;
  for (const std::string& m : r.Members) n += gamefiles::Trimmed(m).size();
  return n;
}

template <class Record>
void ReadBack(const char* name) {
  gamefiles::RecordFile file;
  gamefiles::Status status =
      gamefiles::RecordFile::Open(name, Record::kSize, gamefiles::Sharing::SharedRead, false, file);
  if (!status.ok()) std::abort();
  std::vector<std::uint8_t> bytes;
  std::size_t n = 1;
  for (;; ++n) {
    bool whole = false;
    if (!file.Read(n, bytes, whole).ok()) std::abort();
    if (!whole) break;
    Record r = Record::Decode(std::span<const std::uint8_t, Record::kSize>(bytes.data(), Record::kSize));
    std::vector<std::uint8_t> again(Record::kSize);
    r.Encode(std::span<std::uint8_t, Record::kSize>(again.data(), Record::kSize));
    if (again != bytes) std::abort();  // decoding lost or changed a byte
    Look(r);
  }
  if (n - 1 != file.Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::EnterScratchDir(argc, argv, "records");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  for (const char* name : {"players.dat", "messages.dat", "teams.dat"}) {
    FILE* f = std::fopen(name, "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  ReadBack<gamefiles::PlayerRecord>("PLAYERS.DAT");
  ReadBack<gamefiles::MessageRecord>("MESSAGES.DAT");
  ReadBack<gamefiles::TeamRecord>("TEAMS.DAT");
  return 0;
}
