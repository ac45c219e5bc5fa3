// sleuther-newgame --host: the install-xtrn.ini it writes for Synchronet's
// installer, read as that installer reads it (an INI file: root keys, then
// [prog:CODE] sections, with the keys its documentation names); the blocks
// it prints for the other hosts; and the guides, which must show the very
// same blocks, so the two cannot drift apart.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

const std::string kSource = SLEUTHER_SOURCE_DIR;

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An INI file as Synchronet's ini reader takes it: "key = value" lines, ';'
// comments, "[name]" sections; keys before the first section are the root's.
struct Ini {
  std::map<std::string, std::map<std::string, std::string>> sections;  // "" is the root
  std::vector<std::string> problems;
};

Ini ParseIni(const std::string& text) {
  Ini ini;
  std::string section;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == ';') continue;
    if (line[first] == '[') {
      std::size_t close = line.find(']');
      if (close == std::string::npos) ini.problems.push_back("unclosed section: " + line);
      section = line.substr(first + 1, close - first - 1);
      ini.sections[section];
      continue;
    }
    std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      ini.problems.push_back("neither key nor section: " + line);
      continue;
    }
    auto trim = [](std::string s) {
      s.erase(0, s.find_first_not_of(" \t"));
      s.erase(s.find_last_not_of(" \t\r") + 1);
      return s;
    };
    std::string key = trim(line.substr(0, eq));
    if (ini.sections[section].count(key)) ini.problems.push_back("key given twice: " + key);
    ini.sections[section][key] = trim(line.substr(eq + 1));
  }
  return ini;
}

Ran NewGame(const TempDir& dir, const std::string& host) {
  return RunProgram(dir.path(), {kSource + "/scripts/sleuther-newgame", "--data", kSource + "/data", "--restart",
                                 std::string(SLEUTHER_BUILD_DIR) + "/restart", "--host", host, dir.File("game")});
}

TEST(NewGameHosts, InstallXtrnIniReadsAsSynchronetsInstallerReadsIt) {
  TempDir dir;
  Ran ran = NewGame(dir, "synchronet");
  ASSERT_EQ(ran.status, 0) << ran.output;
  const std::string game = dir.File("game");
  EXPECT_NE(ran.output.find("jsexec install-xtrn " + game), std::string::npos) << ran.output;
  Ini ini = ParseIni(ReadText(game + "/install-xtrn.ini"));
  EXPECT_TRUE(ini.problems.empty()) << ini.problems.front();
  // The keys install-xtrn.js names for the root and for [prog:CODE].
  const std::set<std::string> rootKeys = {"Name", "Desc", "By", "Cats", "Subs", "Inst"};
  const std::set<std::string> progKeys = {"name", "cmd", "clean_cmd", "settings", "ars", "execution_ars", "type",
                                          "event", "cost", "startup_dir", "textra", "max_time", "note", "prompt",
                                          "required"};
  ASSERT_EQ(ini.sections.size(), 2u);
  for (const auto& [key, value] : ini.sections[""]) EXPECT_TRUE(rootKeys.count(key)) << key;
  ASSERT_TRUE(ini.sections.count("prog:SLEUTHER"));
  std::map<std::string, std::string>& prog = ini.sections["prog:SLEUTHER"];
  for (const auto& [key, value] : prog) EXPECT_TRUE(progKeys.count(key)) << key;
  EXPECT_EQ(ini.sections[""]["Name"], "Sleuther");
  // The entry docs/synchronet.md sets by hand: the program beside the
  // script, the drop file's path, the game directory to start in.
  EXPECT_EQ(prog["cmd"], kSource + "/scripts/sleuther --log sleuther.log %f");
  EXPECT_EQ(prog["startup_dir"], game);
  EXPECT_EQ(prog["settings"], "16389") << "multi-user, standard I/O, native";
  EXPECT_EQ(prog["type"], "3") << "the 52-line DOOR.SYS";
  EXPECT_EQ(prog["name"], "Sleuther");
}

TEST(NewGameHosts, EachHostGetsItsGuidesBlocks) {
  struct Case {
    std::string host;
    std::vector<std::string> shown;
  };
  TempDir dir;
  const std::string game = dir.File("game"), bin = kSource + "/scripts";
  const std::vector<Case> cases = {
      {"enigma", {"cd " + game + " || exit 1\n", "exec " + bin + "/sleuther --line fd:3 --log " + game +
                                                     "/sleuther.log \"$2\"\n", "    cwd: " + game + "\n"}},
      {"mystic", {"    Data     : cd " + game + " && exec " + bin + "/sleuther %Pdoor32.sys\n"}},
      {"wwiv", {"cd " + game + " && exec " + bin + "/sleuther \"$@\"\n", "    Exec Mode    : STDIO\n"}},
      {"systemd", {"systemd-escape --path " + game + ")\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    Ran ran = NewGame(dir, c.host);
    ASSERT_EQ(ran.status, 0) << ran.output;
    for (const std::string& text : c.shown) EXPECT_NE(ran.output.find(text), std::string::npos) << text << ran.output;
    EXPECT_EQ(ran.output.find("@@"), std::string::npos);
    EXPECT_EQ(ran.output.find("@GAMEDIR@"), std::string::npos);
  }
  for (const char* bad : {"bogus", "--x"}) {
    Ran ran = NewGame(dir, bad);
    EXPECT_EQ(ran.status, 2) << ran.output;
  }
}

// Every block the tool prints stands in its guide, word for word, with the
// guide's example directory and programs.
TEST(NewGameHosts, TheGuidesShowTheSameBlocks) {
  struct Case {
    std::string templateFile, guide;
  };
  const std::vector<Case> cases = {
      {"synchronet.ini", "synchronet.md"}, {"enigma.txt", "enigma.md"}, {"mystic.txt", "mystic.md"},
      {"wwiv.txt", "wwiv.md"},             {"systemd.txt", "nightly.md"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templateFile);
    std::string text = ReadText(kSource + "/data/hosts/" + c.templateFile);
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"@GAMEDIR@", "/srv/bbs/doors/sleuther"}, {"@BINDIR@", "/usr/bin"}}) {
      for (std::size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    }
    const std::string guide = ReadText(kSource + "/docs/" + c.guide);
    // The blocks lie between the caption lines ("@@ ...").
    std::vector<std::string> blocks(1);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("@@ ", 0) == 0) {
        blocks.emplace_back();
      } else {
        blocks.back() += line + "\n";
      }
    }
    for (const std::string& block : blocks) {
      if (!block.empty()) {
        EXPECT_NE(guide.find(block), std::string::npos) << "docs/" << c.guide << " lacks:\n" << block;
      }
    }
  }
}

}  // namespace
}  // namespace sleuther_test
