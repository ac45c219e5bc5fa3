// What the teammate-notebook screens show, read back from a caller's plain
// text: the numbered members of a team and a notebook's marks and blood
// room, so a scripted caller can choose a teammate and know what a merge
// adds.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/stress/screen_text.h"
#include "tests/stress/world.h"

namespace stress {

// The five "n. Name" member lines after the last team line; the slots in
// order (names without trailing blanks, "OPEN" for a free slot).
inline std::vector<std::string> MemberLines(std::string_view text) {
  std::vector<std::string> members;
  for (int n = 5; n >= 1; --n) {
    std::string marker = "\n" + std::to_string(n) + ". ";
    std::size_t at = text.rfind(marker);
    if (at == std::string_view::npos) return {};
    std::size_t from = at + marker.size();
    std::size_t end = text.find('\n', from);
    std::string name(text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    members.insert(members.begin(), name);
    text = text.substr(0, at);
  }
  return members;
}

// The notebook on the last notebook screen: mark k of 22 sits in the row of
// item k (weapons) or k - 11 (suspects), after a 30-character weapon label
// and a 23-character suspect label.
inline std::optional<Notebook> NotebookOnScreen(std::string_view text) {
  std::size_t heading = text.rfind("     WEAPONS                          SUSPECTS");
  if (heading == std::string_view::npos) return std::nullopt;
  text = text.substr(heading);
  Notebook notebook;
  for (std::size_t row = 1; row <= 11; ++row) {
    std::string marker = "\n{" + std::to_string(row) + "}";
    std::size_t at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(at + 1, 55);
    if (line.size() < 55) return std::nullopt;
    notebook.marks[row - 1] = line[30];
    notebook.marks[row + 10] = line[54];
  }
  auto blood = RestOfLine(text, "{23} Blood Room Location  (");
  if (!blood) return std::nullopt;
  std::size_t comma = blood->find(',');
  std::size_t close = blood->find(')');
  if (comma == std::string::npos || close == std::string::npos || close < comma) return std::nullopt;
  notebook.bloodVertical = blood->substr(0, comma);
  notebook.bloodHorizontal = blood->substr(comma + 1, close - comma - 1);
  return notebook;
}

// A teammate's marks added to one's own: a "-" becomes "X" where he has one;
// a blood-room coordinate is taken only where one's own is empty or 0.
inline void MergeInto(Notebook& mine, const Notebook& mate) {
  for (std::size_t i = 0; i < mine.marks.size() && i < mate.marks.size(); ++i) {
    if (mate.marks[i] == 'X' && mine.marks[i] == '-') mine.marks[i] = 'X';
  }
  if (std::atoi(mine.bloodVertical.c_str()) == 0) mine.bloodVertical = mate.bloodVertical;
  if (std::atoi(mine.bloodHorizontal.c_str()) == 0) mine.bloodHorizontal = mate.bloodHorizontal;
}

}  // namespace stress
