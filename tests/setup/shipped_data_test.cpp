// The files shipped in data/: what the door, the help pages and the set-up
// form need of them (line ends, widths, what fits on one screen).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "setup/settings.h"

namespace {

std::string Shipped(const std::string& name) {
  std::ifstream in(std::string(SLEUTHER_SOURCE_DIR) + "/data/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// Lines ended by CR LF; fails on a bare LF or CR.
std::vector<std::string> CrLfLines(const std::string& name, const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      lines.push_back(line);
      line.clear();
      ++i;
    } else {
      EXPECT_TRUE(c != '\r' && c != '\n') << name << ": a bare line end after line " << lines.size();
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// The characters a line puts on the screen: escape sequences take none.
std::string Visible(const std::string& line) {
  std::string shown;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      i += 2;
      while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7e)) ++i;
      continue;
    }
    shown += line[i];
  }
  return shown;
}

// A display file fits 80 x 24 without scrolling: at most 24 lines, the 24th
// without a line end after it, none wrapping; it ends with the C prompt.
void ExpectWelcomeScreen(const std::string& name, bool ansi) {
  std::string text = Shipped(name);
  std::vector<std::string> lines = CrLfLines(name, text);
  bool endsWithLineEnd = text.size() >= 2 && text.substr(text.size() - 2) == "\r\n";
  EXPECT_LE(lines.size() + (endsWithLineEnd ? 1 : 0), 24u) << name;
  std::string last;
  for (const std::string& line : lines) {
    std::string shown = Visible(line);
    EXPECT_LE(shown.size(), 79u) << name << ": " << shown;
    for (unsigned char c : shown) {
      bool plain = c >= 32 && c < 127;
      bool drawing = ansi && c >= 176 && c <= 223;
      EXPECT_TRUE(plain || drawing) << name << ": byte " << int(c);
    }
    if (shown.find_first_not_of(' ') != std::string::npos) last = shown;
  }
  EXPECT_NE(last.find("Press"), std::string::npos) << name << ": " << last;
  EXPECT_NE(last.find('C'), std::string::npos) << name << ": " << last;
  EXPECT_EQ(ansi, text.find("\x1b[") != std::string::npos) << name;
}

TEST(ShippedData, WelcomeScreensFitOneScreenAndEndWithThePressCLine) {
  ExpectWelcomeScreen("welcome.ans", true);
  ExpectWelcomeScreen("welcome.asc", false);
}

TEST(ShippedData, HelpDocumentsArePlainCrLfTextUnderEightyColumns) {
  for (const char* name : {"whotext.doc", "helptwo.txt"}) {
    std::string text = Shipped(name);
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n") << name;
    std::vector<std::string> lines = CrLfLines(name, text);
    // The first screen of the pager shows 21 lines; both teach more than that.
    EXPECT_GT(lines.size(), 21u) << name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LT(lines[i].size(), 80u) << name << " line " << i + 1;
      for (unsigned char c : lines[i]) EXPECT_TRUE(c >= 32 && c < 127) << name << " line " << i + 1;
    }
  }
}

TEST(ShippedData, SetupDatHoldsTheFourStartingValues) {
  std::string text = Shipped("setup.dat");
  std::vector<std::string> lines = CrLfLines("setup.dat", text);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  EXPECT_FALSE(lines[0].empty());
  EXPECT_FALSE(lines[1].empty());
  EXPECT_EQ(lines[2], "");
  EXPECT_EQ(setup::TimeLimitFromAnswer(lines[3]), lines[3]) << "a time limit the form would keep";
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find(','), std::string::npos) << "the game reads the lines as items";
    EXPECT_NE(line.rfind('"', 0), 0u);
  }
}

}  // namespace
