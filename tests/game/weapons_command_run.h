// Runs one game command on a visit set up by hand in a game directory, with
// a scripted caller, so that a test sees exactly the bytes that command
// sends and the state it leaves.
#pragma once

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
