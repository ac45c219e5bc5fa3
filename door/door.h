// The door: everything between the game and the caller. The game calls only
// these operations; each output and input runs the call check first, and any
// of them may end the program (time limit, inactivity, carrier loss, the
// sysop's keys) through ExitDoor, in which case it does not return.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "door/clock.h"
#include "door/colours.h"

namespace door {

class Line;     // the caller's line (line.h)
class Console;  // the sysop's local screen and keyboard (console.h)

// What the drop file says about the caller (entries 30 to 35 of the message
// table), before ProperName.
struct CallerFacts {
  std::string name = "Unknown";
  std::string location = "Nowhere";
  std::string speed = "0 BAUD,N,8,1";
  std::string port = "0";
  std::string graphics = "1";
  std::string minutes = "180";
  bool nameAsGiven = false;  // the name is in its final form already (a board's caller): no ProperName
};

// The door's two 1-based tables; index 0 is unused.
struct DoorTables {
  std::array<std::string, 38> messages;
  std::array<int16_t, 19> settings{};
};
DoorTables BuildDoorTables(const CallerFacts& facts, const ColourCodes& colours);

// Where the door talks and how it ends; built by the set-up from the command
// line, or by a test.
struct DoorIo {
  std::unique_ptr<Line> line;        // null in local mode
  std::unique_ptr<Console> console;  // null when there is no local console
  Clock* clock = nullptr;            // null: SystemClock()
  std::string sysopLog;              // --log FILE; empty: standard error
  // Ends the process after ExitDoor has closed everything; must not return.
  std::function<void(int status)> endProcess;
};

class Door {
 public:
  // DoorInit: takes the tables, starts the call clock, draws the status area,
  // looks at the sysop keys and the carrier once, and sends a form feed.
  Door(const CallerFacts& facts, DoorIo io);
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  // Output.
  void PrintText(std::string_view text);
  void PrintLine(std::string_view text);
  void NewLines(int count);
  void ClearScreen();
  void StatusLine(std::string_view text);  // sysop's status row only
  // A long list (players, teams, notes, the Hall of Fame): until the
  // matching EndList, output gathers into blocks of a few kilobytes, and
  // each block goes out with one look at the line and the sysop's keys, so
  // the caller's XOFF, a hang-up and a sysop key still act within a block.
  // The bytes are those that line-by-line output would send. Lists nest.
  void BeginList();
  void EndList();
  std::string ShowFile(std::string_view baseName, std::string_view allowedKeys);
  void PageFile(std::string_view fileName);

  // Input.
  std::string InputLine(std::string_view prompt, std::string_view field, int maxLength);
  // As InputLine, but each typed character is echoed as a mask character
  // (passwords).
  std::string InputSecret(std::string_view prompt, std::string_view field, int maxLength);
  std::string AskKey(std::string_view prompt, std::string_view allowedKeys);
  std::string WaitKey();
  bool InputPending();
  std::string PollKey();

  // Call watch.
  int MinutesLeft();
  void SetTimeLimit(int minutes);
  [[noreturn]] void ExitDoor();
  // Runs once inside ExitDoor, before the line is closed; used to put a
  // carried weapon back on the door's own endings. Must not talk to the
  // caller.
  void OnExit(std::function<void()> hook);
  // Why the visit ends ("quit", "win", "time limit", "hang-up" ...): the
  // first reason given wins, so the game names its endings before
  // ExitDoor and the door names its own. "" until one is given.
  void SetEnding(std::string_view why);
  const std::string& Ending() const;
  // Tells the sysop (status row, and the --log file or else standard
  // error) why a visit ends.
  void ReportToSysop(std::string_view text);

  const ColourCodes& Colours() const;
  bool AnsiMode() const;
  bool LocalMode() const;
  const std::string& CallerName() const;
  const std::string& Message(int n) const;
  int16_t Setting(int n) const;
  Clock& clock();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Keeps a list open for as long as it lives (see Door::BeginList).
class ListOutput {
 public:
  explicit ListOutput(Door& door) : door_(door) { door_.BeginList(); }
  ~ListOutput() { door_.EndList(); }
  ListOutput(const ListOutput&) = delete;
  ListOutput& operator=(const ListOutput&) = delete;

 private:
  Door& door_;
};

// The `sleuther` command line. Options may stand before or after the
// drop-file path.
struct CommandLine {
  std::string dropFile;      // empty: local mode
  std::string line;          // --line DEVICE | fd:N | stdio
  std::string console;       // --console DEVICE
  bool telnet = false;       // --telnet
  bool utf8 = false;         // --utf8
  bool check = false;        // --check
  bool rlogin = false;       // --rlogin: the caller comes over RLogin from a listed board
  std::string directory;     // --directory DIR: the game directory, for inetd (which starts in /)
  int holdLockSeconds = 0;   // --hold-lock SECONDS (with --check)
  std::string bulletinsDir;  // --bulletins DIR
  std::string sysopLog;      // --log FILE: the sysop's messages, instead of standard error
  std::string restartProgram;  // --restart PROGRAM: the new-mystery program to run after a win
  bool allowSharedDir = false;  // --allow-shared-dir: root may use a directory others can write
};

// The door's start-up for the `sleuther` program: command line, drop file,
// caller line, local console, DoorInit, the welcome screen, then `game`.
// Returns the exit status when the program ends before the door starts
// (--help, a missing drop file); otherwise the game ends through ExitDoor.
// `refusal`, when given, is asked once the drop file has been read: a text
// says why the door cannot start here, and the sysop is told it instead.
// `enter` runs once the caller's line and the console are open and before
// anything else is opened, so that the game can take on the identity it
// uses for its files; a non-empty answer is a refusal for the sysop, and the
// door then ends without starting.
int RunDoor(int argc, char** argv,
            const std::function<void(Door&, const CommandLine&)>& game,
            const std::function<std::string()>& refusal = {},
            const std::function<std::string(const CommandLine&)>& enter = {});

}  // namespace door
