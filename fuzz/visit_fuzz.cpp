// The caller's bytes into a whole visit: start-up, the main menu and every
// command behind it (notebook, notes, teams, accusation ...) in a small game
// directory made afresh for each input, until the caller quits, accuses or
// the carrier goes. Afterwards the data files must still be whole.
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fuzz_line.h"
#include "game/catalogue.h"
#include "game/commands.h"
#include "fuzz/scratch_dir.h"
#include "gamefiles/line_file.h"
#include "gamefiles/random_draw.h"
#include "gamefiles/records.h"
#include "tests/support/fake_clock.h"

namespace {

// Draws from a small generator seeded by the input, never stuck on one
// value (the clue draws repeat until they miss the solution).
class InputRandom : public gamefiles::RandomSource {
 public:
  // The seed is one input byte here. The product spreads neighbouring seeds over the 32 bits, and
  // the added 1 keeps seed 0 off state 0: it starts at 1.
  explicit InputRandom(std::uint32_t seed) : state_(seed * 2654435761u + 1) {}
  double Fraction() override {
    // Unsigned arithmetic wraps at 2^32. With an odd increment and a multiplier one above a
    // multiple of four, the state passes through all 2^32 values before it repeats.
    state_ = state_ * 1664525u + 1013904223u;
    // The upper 24 bits over 2^24 give a fraction from 0 up to but never 1: the highest state
    // gives 16777215/16777216.
    return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
  }

 private:
  std::uint32_t state_;
};

// Mode "wb" empties an existing file first, so what an earlier input left in it is gone. Empty
// bytes still make the file.
void Put(const char* name, const std::string& bytes) {
  FILE* f = std::fopen(name, "wb");
  if (!f) std::abort();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A missing file reads as an empty string, which WholeRecords takes as zero whole records.
std::string Get(const char* name) {
  std::string out;
  FILE* f = std::fopen(name, "rb");
  if (!f) return out;
  char chunk[4096];
  std::size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.append(chunk, n);
  std::fclose(f);
  return out;
}

template <class Record>
std::string Bytes(const Record& r) {
  // The string is built from iterators, so zero bytes inside a record stay and its length is
  // exactly kSize.
  std::array<std::uint8_t, Record::kSize> b{};
  r.Encode(b);
  return std::string(b.begin(), b.end());
}

// Each cell gives one line, blank or not, so the file has 100 items. Cells count row by row from
// 0: cell 80 is the first of row 9, and the eleventh weapon goes to cell 90, the first of row 10.
std::string Grid(bool weapons) {
  std::string text;
  for (int cell = 0; cell < 100; ++cell) {
    // Weapons along row 9 and the west column, suspects along row 8, so a
    // few steps from the Foyer meet them.
    if (weapons && cell >= 80 && cell < 90) text += game::kWeaponNames[cell - 80];
    if (weapons && cell == 90) text += game::kWeaponNames[10];
    if (!weapons && cell >= 70 && cell < 80) text += game::kSuspectNames[cell - 70];
    if (!weapons && cell == 60) text += game::kSuspectNames[10];
    text += "\r\n";
  }
  return text;
}

// The names are relative, so LLVMFuzzerInitialize must have entered the scratch directory before
// this runs.
void MakeGameDir() {
  // The solution must come from the catalogue to be winnable by name: Screwdriver is weapon index
  // 6 and lies in cell 86, Dennis Dell is suspect index 7 in cell 77.
  Put("accuse.dat", "Screwdriver\r\nDennis Dell\r\nKitchen\r\n");
  Put("count.dat", " 5\r\n");
  Put("lastwin.dat", "Nobody has won yet.\r\n");
  Put("fame.dat", "Jane Doe 12-01-2026 10:00:00 in 3 days.\r\n");
  Put("sleuther.cfg", "Fuzz\r\nSysop\r\n\r\n60\r\n");
  Put("wea.dat", Grid(true));
  Put("sus.dat", Grid(false));
  Put("welcome.ans", "\x1b[33mWelcome\r\nPress C");
  Put("welcome.asc", "Welcome\r\nPress C");
  std::string help;
  for (int n = 1; n <= 30; ++n) help += "Help line " + std::to_string(n) + "\r\n";
  Put("whotext.doc", help);
  Put("helptwo.txt", "More help\r\n");

  gamefiles::PlayerRecord other = gamefiles::PlayerRecord::Zero();
  other.PlayerName = "Other Player";
  other.LastPlayDate = "12-19-2026";
  other.LastMove = "North";
  other.Notebook = "X---------X-----------";
  other.Vertical = 3;
  other.Horizontal = 3;
  other.BloodVertical = "8";
  other.BloodHorizontal = "5";
  Put("players.dat", Bytes(other));

  gamefiles::MessageRecord note;
  note.DaysOnSystem = 2;
  note.Recipient = "All";
  note.TextLine1 = "Hello all";
  note.Sender = "Other Player";
  gamefiles::MessageRecord free = note;
  free.Recipient = gamefiles::kFreeMarker;
  Put("messages.dat", Bytes(note) + Bytes(free));

  gamefiles::TeamRecord team;
  team.TeamName = "Owls";
  team.TeamPassword = "OWL";
  team.TeamId = 1;
  // The caller is already a member, so commands for team members have a team to work on. "OPEN"
  // marks a free seat.
  team.Members = {"Other Player", "Fuzz Caller", "OPEN", "OPEN", "OPEN"};
  Put("teams.dat", Bytes(team));
}

template <class Record>
void WholeRecords(const char* name) {
  if (Get(name).size() % Record::kSize != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzing::EnterScratchDir(argc, argv, "visit");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  MakeGameDir();
  door::CallerFacts facts;
  facts.name = "Fuzz Caller";
  facts.graphics = data[0] & 1 ? "1" : "0";
  facts.port = "1";
  sleuther_test::FakeClock clock;
  clock.fastForwardWhenIdle = true;
  InputRandom random(data[1]);
  game::GameOptions options;
  options.random = &random;
  // This program succeeds and changes nothing, so a win drops the weapon in hand while wea.dat
  // stays as it was. The weapon check below therefore leaves wins out.
  options.restartProgram = "/bin/true";
  std::string_view typed(reinterpret_cast<const char*>(data + 2), size - 2);
  try {
    // Bit 0 of the first byte chose the graphics; the next four bits give 1 to 16 here. Byte 43
    // gives graphics "1" and 43 / 2 % 16 + 1 = 6.
    door::Door d(facts, fuzzing::FuzzDoorIo(typed, 1 + data[0] / 2 % 16, clock));
    d.ClearScreen();
    d.ShowFile("welcome", "c");
    game::RunGame(d, options);
  } catch (const fuzzing::DoorEnded& end) {
    if (end.status != 0) std::abort();
  }

  WholeRecords<gamefiles::PlayerRecord>("players.dat");
  WholeRecords<gamefiles::MessageRecord>("messages.dat");
  WholeRecords<gamefiles::TeamRecord>("teams.dat");
  std::string fame = Get("fame.dat");
  // The starting fame.dat lacks this name, so finding it means that the winner's lines were
  // committed.
  bool won = fame.find("Fuzz Caller") != std::string::npos;
  std::vector<std::string> cells = gamefiles::SplitItems(Get("wea.dat"));
  if (cells.size() != 100) std::abort();
  // A multiset keeps duplicates, so a weapon put back twice (count 2) fails like a lost one (count
  // 0).
  std::multiset<std::string> weapons(cells.begin(), cells.end());
  for (std::string_view w : game::kWeaponNames) {
    // Every ending but the win puts a carried weapon back.
    if (!won && weapons.count(std::string(w)) != 1) std::abort();
  }
  std::string teams = Get("teams.dat");
  for (std::size_t at = 0; at + gamefiles::TeamRecord::kSize <= teams.size(); at += gamefiles::TeamRecord::kSize) {
    auto* p = reinterpret_cast<const std::uint8_t*>(teams.data() + at);
    gamefiles::TeamRecord t = gamefiles::TeamRecord::Decode(
        std::span<const std::uint8_t, gamefiles::TeamRecord::kSize>(p, gamefiles::TeamRecord::kSize));
    std::set<std::string> seen;
    for (const std::string& m : t.Members) {
      std::string name = gamefiles::Trimmed(m);
      if (name != "OPEN" && !seen.insert(name).second) std::abort();  // a member twice
    }
  }
  return 0;
}
