// A caller who plays one visit from a seeded plan: walks, takes and drops
// weapons, edits the notebook, leaves and reads notes, founds, joins and
// leaves teams, looks at a teammate's notebook and adds it to his own, looks
// at the lists and help, and ends by quitting, by a false accusation or by
// hanging up at the menu. It answers whatever the game waits for (continue
// prompts, the random questions, the retry prompt of a busy file), now and
// then only after sitting at a prompt for a while (a team number, a
// password, the merge question, a note), and keeps the shared World up to
// date with what the data files must hold.
#pragma once

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tests/stress/retry_watch.h"
#include "tests/stress/world.h"

namespace stress {

enum class Ending { Quit, HangUp, Accuse };

struct Reply {
  enum class Kind { Wait, Send, HangUp } kind = Kind::Wait;
  std::string bytes;
  int delayMs = 0;  // before the bytes go out
};

class ScriptedCaller {
 public:
  ScriptedCaller(World& world, std::string name, std::uint64_t seed, Ending ending);

  // `screen` is the plain text received since the last reply was sent, as
  // read at `now`. Waits until it ends in a prompt the caller knows.
  Reply Next(std::string_view screen, std::chrono::steady_clock::time_point now);

  // The last screen of the visit (after the last reply), looked at before
  // the end.
  void LastScreen(std::string_view screen) { Observe(screen); }
  // The process has ended; `clean` when it exited with status 0.
  void Ended(bool clean, const std::string& dateNow);
  // The visit stored the caller's record before its end (the teammate
  // notebook saves it): he has played today, whatever the ending.
  bool savedDuringVisit() const { return savedDuringVisit_; }

  const std::string& name() const { return name_; }
  // The last reply answered the main menu: nothing is half done, and the
  // caller may be carrying a weapon.
  bool atMainMenu() const { return atMainMenu_; }
  bool carrying() const { return !carrying_.empty(); }
  double longestRetryWaitSeconds() const { return retryWatch_.longestSeconds(); }
  Ending ending() const { return ending_; }
  bool saveExpected() const { return saveExpected_; }
  // Why the visit went wrong, if it did (a refusal nobody expected).
  const std::string& problem() const { return problem_; }

 private:
  enum class Command {
    Move, Inventory, Notebook, Message, ReadMessages, FoundTeam, JoinTeam, LeaveTeam, ListTeams,
    CheckTeammate, Help, MoreHelp, HallOfFame, Players, Time, Expert, Nothing
  };
  enum class TeamOp { None, Found, Join, Leave, List, Check };

  void Observe(std::string_view screen);
  Reply MainMenu();
  Reply TeamMenu();
  Reply YesNo(std::string_view screen);
  Reply NotebookEntry();
  Reply Addressee();
  Reply NoteLines();
  Reply TeamNumber(std::string_view screen);
  Reply TeamPassword();
  Reply NewTeamName();
  Reply NewTeamPassword();
  Reply TeammateNumber(std::string_view screen);
  Reply MergeQuestion(std::string_view screen);
  // Now and then the caller sits at the prompt before the reply goes out.
  Reply SitAWhile(Reply reply);
  Reply Suspect();
  Reply Weapon();
  void ApplyNotebookEntry(const std::string& entry);
  Command Draw();
  bool Chance(double p);
  int Uniform(int low, int high);
  static Reply Send(std::string bytes, int delayMs = 0);

  World& world_;
  std::string name_;
  std::mt19937_64 random_;
  Ending ending_;
  std::vector<Command> plan_;
  std::size_t planAt_ = 0;

  // What the screens said.
  int vertical_ = 10, horizontal_ = 5;
  int turns_ = 20;
  std::string weaponHere_, carrying_;
  bool registered_ = false;

  Notebook notebook_;  // the visit's copy, saved at the end
  std::vector<std::string> notebookEntries_;

  TeamOp teamOp_ = TeamOp::None;
  bool teamOpSent_ = false;
  std::string chosenTeam_;      // upper-cased name of the team picked from the roster
  std::string newTeamName_;     // the name typed at founding
  bool newTeamIsCopy_ = false;  // a name already in use, typed on purpose
  bool copiedTeamOfNewMystery_ = false;

  bool inMessage_ = false;
  NoteModel note_;

  bool atMainMenu_ = false;
  bool saveExpected_ = false;
  bool savedDuringVisit_ = false;
  RetryWatch retryWatch_;
  std::string problem_;
  // Plays the mystery made by hand: started after it, or told of it.
  bool ofNewMystery_ = false;
  bool toldOnce_ = false;    // the screen being looked at told of it
  bool toldBefore_ = false;  // an earlier screen did
};

}  // namespace stress
