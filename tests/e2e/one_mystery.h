// What the crash tests look at once the next program has run after a kill:
// the files of a mystery all belong to one mystery (all as they were, or
// all of one new mystery as restart makes it), wea.dat holds the eleven
// weapons, and nothing of a cut-off commit or a killed visit is left.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "game/catalogue.h"
#include "gamefiles/records.h"

namespace sleuther_test {

using FileBytes = std::map<std::string, std::string>;

// The files a new mystery replaces, by their names on disk.
inline const std::vector<std::string>& MysteryFileNames() {
  static const std::vector<std::string> names = {"accuse.dat", "wea.dat",     "sus.dat",   "weapon.dat",
                                                 "suspect.dat", "count.dat", "players.dat", "TEAMS.DAT"};
  return names;
}

inline std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline FileBytes ReadFiles(const std::string& dir, const std::vector<std::string>& names) {
  FileBytes files;
  for (const std::string& name : names) files[name] = ReadBytes(dir + "/" + name);
  return files;
}

// Lines of a CR LF file; {"<torn>"} when it does not end in one.
inline std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return {"<torn>"};
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// "" when the 100 cells hold each catalogue weapon once and nothing else.
inline std::string ElevenWeapons(const std::string& wea) {
  std::vector<std::string> lines = CrLfLines(wea);
  if (lines.size() != 100) return "wea.dat has " + std::to_string(lines.size()) + " lines";
  std::multiset<std::string> placed;
  for (const std::string& l : lines) {
    if (!l.empty()) placed.insert(l);
  }
  for (std::string_view w : game::kWeaponNames) {
    std::size_t n = placed.count(std::string(w));
    if (n != 1) return "wea.dat holds " + std::string(w) + " " + std::to_string(n) + " times";
  }
  if (placed.size() != 11) return "wea.dat holds " + std::to_string(placed.size()) + " weapons";
  return "";
}

template <std::size_t N>
bool OnceEach(const std::vector<std::string>& lines, const std::array<std::string_view, N>& names) {
  std::multiset<std::string> all;
  for (const std::string& l : lines) {
    if (!l.empty()) all.insert(l);
  }
  if (all.size() != N) return false;
  for (std::string_view n : names) {
    if (all.count(std::string(n)) != 1) return false;
  }
  return true;
}

// "" when `now` is a whole new mystery made over `old`: a drawn solution,
// grids and lists that agree with it, day 1, no teams, every old player
// reset (names and dates kept).
inline std::string NewMysteryFaults(const FileBytes& old, const FileBytes& now) {
  std::vector<std::string> accuse = CrLfLines(now.at("accuse.dat"));
  if (accuse.size() != 3 || std::find(game::kWeaponNames.begin(), game::kWeaponNames.end(), accuse[0]) ==
                                game::kWeaponNames.end() ||
      std::find(game::kSuspectNames.begin(), game::kSuspectNames.end(), accuse[1]) == game::kSuspectNames.end()) {
    return "accuse.dat is no new solution";
  }
  if (std::string e = ElevenWeapons(now.at("wea.dat")); !e.empty()) return e;
  std::vector<std::string> sus = CrLfLines(now.at("sus.dat"));
  if (sus.size() != 100 || !OnceEach(sus, game::kSuspectNames)) return "sus.dat is no new grid";
  auto list = [&](const char* name, const std::string& answer, auto catalogue) -> std::string {
    std::vector<std::string> lines = CrLfLines(now.at(name));
    if (lines.size() != 11 || !OnceEach(lines, catalogue)) return std::string(name) + " is no new list";
    if (std::find(lines.begin() + 1, lines.end(), answer) == lines.end()) {
      return std::string(name) + " lacks the answer of accuse.dat: another mystery's";
    }
    return "";
  };
  if (std::string e = list("weapon.dat", accuse[0], game::kWeaponNames); !e.empty()) return e;
  if (std::string e = list("suspect.dat", accuse[1], game::kSuspectNames); !e.empty()) return e;
  if (now.at("count.dat") != " 1\r\n") return "count.dat is not day 1";
  std::string teams = now.at("TEAMS.DAT");
  if (teams.size() != gamefiles::TeamRecord::kSize) return "TEAMS.DAT is not one record";
  auto team = gamefiles::TeamRecord::Decode(std::span<const std::uint8_t, gamefiles::TeamRecord::kSize>(
      reinterpret_cast<const std::uint8_t*>(teams.data()), gamefiles::TeamRecord::kSize));
  if (!team.IsPlaceholder()) return "TEAMS.DAT holds a team";
  const std::string& before = old.at("players.dat");
  const std::string& after = now.at("players.dat");
  constexpr std::size_t kSize = gamefiles::PlayerRecord::kSize;
  if (after.size() != before.size()) return "players.dat changed its size";
  for (std::size_t at = 0; at + kSize <= after.size(); at += kSize) {
    auto p = gamefiles::PlayerRecord::Decode(std::span<const std::uint8_t, kSize>(
        reinterpret_cast<const std::uint8_t*>(after.data() + at), kSize));
    if (p.Notebook != std::string(22, '-') || p.Vertical != 10 || p.Horizontal != 5 || p.TeamNumber != 0 ||
        gamefiles::Trimmed(p.BloodVertical) != "" || after.compare(at + 52, 30, before, at + 52, 30) != 0) {
      return "players.dat record " + std::to_string(at / kSize + 1) + " is not reset";
    }
  }
  return "";
}

// "" when every mystery file is as it was (wea.dat: or as it was with
// weapons that visits had in hand put back), or every one is of one new
// mystery.
inline std::string OneMystery(const FileBytes& old, const FileBytes& now, bool weaponsMayReturn = false) {
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : old) {
    if (now.at(name) == bytes) continue;
    if (name == "wea.dat" && weaponsMayReturn && ElevenWeapons(now.at(name)).empty()) {
      // The cells of the old grid keep their weapons; only empty ones filled.
      std::vector<std::string> was = CrLfLines(bytes), is = CrLfLines(now.at(name));
      bool kept = was.size() == 100 && is.size() == 100;
      for (std::size_t i = 0; kept && i < 100; ++i) kept = was[i].empty() || was[i] == is[i];
      if (kept) continue;
    }
    changed.push_back(name);
  }
  if (changed.empty()) return "";
  std::string faults = NewMysteryFaults(old, now);
  // The drawn grids always differ from the old ones; the other files may
  // by chance be alike, and agree with the grids' mystery if new.
  auto changedFile = [&](const char* name) { return std::find(changed.begin(), changed.end(), name) != changed.end(); };
  if (faults.empty() && changedFile("wea.dat") && changedFile("sus.dat")) return "";
  std::string list;
  for (const std::string& c : changed) list += " " + c;
  return "changed:" + list + (faults.empty() ? "; the rest as it was" : "; " + faults);
}

// Names in `dir` that a finished run must not leave: commit journals, hand
// records, temporaries of replacements.
inline std::vector<std::string> LeftOvers(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(".sleuther.commit", 0) == 0 || name.rfind(".sleuther.hand.", 0) == 0 ||
        (name[0] == '.' && name.size() > 4 && name.substr(name.size() - 4) == ".tmp")) {
      found.push_back(name);
    }
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Runs `sleuther --check` (the next program to open the directory) there.
inline int RunCheckIn(const std::string& dir) {
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    std::string program = std::string(SLEUTHER_BUILD_DIR) + "/sleuther";
    ::execl(program.c_str(), program.c_str(), "--check", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace sleuther_test
