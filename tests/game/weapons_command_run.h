// Runs one game command on a visit set up by hand in a game directory, with
// a scripted caller, so that a test sees exactly the bytes that command
// sends and the state it leaves.
#pragma once

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "door/colours.h"
#include "game/commands.h"
#include "tests/support/fake_random.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {

inline const std::string kCommandBegin = "<<begin>>";
inline const std::string kCommandEnd = "<<end>>";
inline const std::string kReportEnd = "<<report end>>";

struct CommandRun {
  std::vector<double> fractions{0.0};
  // After the grids were loaded and before the command; the visit starts
  // in the Foyer with 20 turns, empty hands and the fixture's solution.
  std::function<void(game::Visit&)> setUp;
  std::function<void(game::Visit&)> command;
  // Text written after the command, for the test to read the visit's state.
  std::function<std::string(game::Visit&)> report;
  // The command ends the visit itself (the report is never written).
  bool endsVisit = false;
  std::string restartProgram = "/bin/true";
  std::string bulletinsDir;
  VisitOptions visit;
};

struct CommandResult {
  VisitResult visit;
  std::string screen;  // what the command sent: from its start to its end, or to the last byte
  std::string report;
};

inline CommandResult RunCommand(const GameDir& dir, std::vector<Step> steps,
                                const CommandRun& run) {
  VisitOptions options = run.visit;
  options.workDir = dir.path();
  if (!run.endsVisit) steps.push_back({kReportEnd, ""});
  CommandResult result;
  result.visit = RunVisit(options, steps, [&](door::Door& door, FakeClock&) {
    SequenceRandom random(run.fractions);
    game::GameOptions gameOptions;
    gameOptions.random = &random;
    gameOptions.restartProgram = run.restartProgram;
    gameOptions.bulletinsDir = run.bulletinsDir;
    game::Visit v(door, random, gameOptions);
    v.MurderWeapon = "Screwdriver";
    v.Murderer = "Dennis Dell";
    v.MurderRoom = "Kitchen";
    v.MysteryDay = "5";
    v.record = MakePlayer(door.CallerName(), 10, 5);
    v.PlayerSlot = 1;
    v.NewPlayer = true;
    game::LoadGrids(v);
    if (run.setUp) run.setUp(v);
    door.PrintText(kCommandBegin);
    run.command(v);
    door.PrintText(kCommandEnd);
    if (run.report) door.PrintText(run.report(v));
    door.PrintText(kReportEnd);
  });
  const std::string& out = result.visit.output;
  std::size_t begin = out.find(kCommandBegin);
  if (begin == std::string::npos) return result;
  begin += kCommandBegin.size();
  std::size_t end = out.find(kCommandEnd, begin);
  result.screen = out.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (end != std::string::npos) {
    std::size_t from = end + kCommandEnd.size();
    std::size_t to = out.find(kReportEnd, from);
    if (to != std::string::npos) result.report = out.substr(from, to - from);
  }
  return result;
}

// Bytes as an ANSI caller receives them.
inline const door::ColourCodes& Ansi() {
  static const door::ColourCodes codes = door::ColourCodes::Ansi();
  return codes;
}
inline std::string Line(const std::string& text) { return text + "\r\n"; }
inline std::string ContinueBytes() {
  const door::ColourCodes& c = Ansi();
  return c.blue + "Press {" + c.magenta + "C" + c.blue + "} to {" + c.magenta + "C" + c.blue +
         "}ontinue.";
}
// One blank line, the continue prompt, one blank line.
inline std::string ScreenEnd() { return "\r\n" + ContinueBytes() + "\r\n"; }

// Whether the local console's status row (row 25) showed `text` where a
// status remark stands, centred at column (80 - length) / 2. The console
// draws the row with cursor moves; the row is looked at each time the
// cursor is restored after such a write.
inline bool ShowedOnStatusRow(const std::string& console, const std::string& text) {
  std::string row(80, ' ');
  bool onRow = false;
  std::size_t column = 0;
  std::size_t start = (80 - text.size()) / 2 - 1;
  for (std::size_t i = 0; i < console.size(); ++i) {
    char ch = console[i];
    if (ch == '\x1b' && i + 1 < console.size()) {
      char next = console[i + 1];
      if (next == '8' && onRow) {
        if (row.compare(start, text.size(), text) == 0) return true;
        onRow = false;
      }
      if (next != '[') {
        ++i;
        continue;
      }
      std::size_t end = i + 2;
      while (end < console.size() && !(console[end] >= '@' && console[end] <= '~')) ++end;
      if (end < console.size() && console[end] == 'H') {
        std::string params = console.substr(i + 2, end - i - 2);
        std::size_t semi = params.find(';');
        int r = std::atoi(params.c_str());
        int c = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
        onRow = r == 25;
        column = c > 0 ? static_cast<std::size_t>(c - 1) : 0;
      }
      i = end;
      continue;
    }
    if (onRow && column < row.size()) row[column++] = ch;
  }
  return false;
}

// wea.dat as the fixture writes it, with the changes given.
inline std::string WeaponFileWith(const std::vector<Placement>& changes) {
  std::vector<std::string> lines(100);
  for (const Placement& p : DefaultWeapons()) lines[(p.vertical - 1) * 10 + p.horizontal - 1] = p.name;
  for (const Placement& p : changes) lines[(p.vertical - 1) * 10 + p.horizontal - 1] = p.name;
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace sleuther_test
