#include "tests/stress/scripted_caller.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "game/catalogue.h"
#include "tests/stress/notebook_screen.h"
#include "tests/stress/screen_text.h"

namespace stress {

namespace {

constexpr std::string_view kContinue = "Press {C} to {C}ontinue.";
constexpr std::string_view kMainMenu = "Please Choose a Key";
constexpr std::string_view kTeamMenu = "Please Choose a key";
constexpr std::string_view kRetry = "NetWork seems to be backing up. Lets try again..";
constexpr std::string_view kMergeQuestion = "'s data to your notebook {Y/N)";

// Sitting at a prompt: how often, and for how long (real time). Long enough
// that a file held across the wait would keep many nodes at Error 70.
constexpr double kSitChance = 0.25;
constexpr int kSitShortestMs = 150, kSitLongestMs = 1000;
constexpr std::string_view kNewMystery = "A new mystery has begun in the mansion!";

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The game's capitalisation of a typed name.
std::string ProperName(const std::string& text) {
  std::string out = Lower(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    bool start = i == 0 || out[i - 1] == ' ' || out[i - 1] == '\'' || out[i - 1] == '-' ||
                 out[i - 1] == '.';
    if (start && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
  }
  return out;
}

// The last line of a text.
std::string_view LastLine(std::string_view text) {
  std::size_t at = text.rfind('\n');
  return at == std::string_view::npos ? text : text.substr(at + 1);
}

// "You have  20 Turns left!" gives 20.
int TurnsShown(std::string_view screen, int otherwise) {
  std::size_t at = screen.rfind(" Turns left!");
  if (at == std::string_view::npos) return otherwise;
  std::size_t start = screen.rfind("You have", at);
  if (start == std::string_view::npos) return otherwise;
  return std::atoi(std::string(screen.substr(start + 8, at - start - 8)).c_str());
}

}  // namespace

ScriptedCaller::ScriptedCaller(World& world, std::string name, std::uint64_t seed, Ending ending)
    : world_(world), name_(std::move(name)), random_(seed), ending_(ending) {
  auto found = world_.players.find(name_);
  if (found != world_.players.end()) notebook_ = found->second.notebook;
  ofNewMystery_ = world_.restartDone;
  int commands = Uniform(6, 16);
  for (int i = 0; i < commands; ++i) plan_.push_back(Draw());
}

bool ScriptedCaller::Chance(double p) { return std::uniform_real_distribution<double>(0, 1)(random_) < p; }

int ScriptedCaller::Uniform(int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random_);
}

Reply ScriptedCaller::Send(std::string bytes, int delayMs) {
  Reply r;
  r.kind = Reply::Kind::Send;
  r.bytes = std::move(bytes);
  r.delayMs = delayMs;
  return r;
}

ScriptedCaller::Command ScriptedCaller::Draw() {
  struct Weighted {
    Command command;
    int weight;
  };
  static constexpr Weighted kTable[] = {
      {Command::Move, 40},      {Command::Inventory, 3},  {Command::Notebook, 8},
      {Command::Message, 8},    {Command::ReadMessages, 3}, {Command::FoundTeam, 5},
      {Command::JoinTeam, 8},   {Command::LeaveTeam, 5},  {Command::ListTeams, 3},
      {Command::CheckTeammate, 8},
      {Command::Help, 2},       {Command::MoreHelp, 2},   {Command::HallOfFame, 3},
      {Command::Players, 3},    {Command::Time, 2},       {Command::Expert, 2},
      {Command::Nothing, 3},
  };
  int total = 0;
  for (const Weighted& w : kTable) total += w.weight;
  int pick = Uniform(1, total);
  for (const Weighted& w : kTable) {
    pick -= w.weight;
    if (pick <= 0) return w.command;
  }
  return Command::Nothing;
}

// What the screen since the last key tells: where the caller stands, what
// lies there, the turns, and the outcome of the last command.
//
// Called for every screen until the caller answers it, so each thing it
// does must come out the same however often it is called on one screen.
void ScriptedCaller::Observe(std::string_view screen) {
  if (auto at = LastLocation(screen)) {
    vertical_ = at->first;
    horizontal_ = at->second;
    std::size_t shown = screen.rfind("Location (");
    auto seen = RestOfLine(screen.substr(shown), "You see the ");
    weaponHere_ = seen ? *seen : "";
  }
  // A start-up that read the mystery made by hand (the old one is on its
  // 7th day).
  if (screen.find("This is the 1st day of this Murder Mystery!") != std::string_view::npos) ofNewMystery_ = true;
  // The mystery was made anew while this visit went on: the visit took up
  // the reset record (clean notebook, the Foyer) and dropped its weapon.
  std::size_t told = screen.rfind(kNewMystery);
  const bool newMysteryHere = told != std::string_view::npos;
  if (newMysteryHere) {
    if (!toldOnce_) {  // the first look at this screen
      if (toldBefore_ || screen.find(kNewMystery) != told) problem_ = "told of a new mystery twice";
      toldBefore_ = true;
      ++world_.figures.toldOfNewMystery;
    }
    toldOnce_ = true;
    ofNewMystery_ = true;
    notebook_ = Notebook{};
    carrying_.clear();
    std::size_t shown = screen.rfind("Location (");
    if (shown == std::string_view::npos || shown < told) {
      vertical_ = 10;
      horizontal_ = 5;
      weaponHere_.clear();
    }
  }
  turns_ = TurnsShown(screen, turns_);
  if (auto taken = LineEndingWith(screen, " is in your possession!")) {
    if (taken->rfind("The ", 0) == 0) {
      carrying_ = taken->substr(4);
      weaponHere_.clear();
    }
  }
  if (screen.find("You have dropped the ") != std::string_view::npos ||
      screen.find("has been left in a random location!") != std::string_view::npos) {
    carrying_.clear();
  }
  // A false accusation ends with a save, also one that a new mystery made
  // false after the caller had typed the old murderer's name.
  for (std::string_view ending : {"You have the wrong person!", "you have the wrong weapon!",
                                  "You MUST BE in the Room"}) {
    if (screen.find(ending) != std::string_view::npos) saveExpected_ = true;
  }
  if (screen.find("You have already played Sleuther! Today.") != std::string_view::npos) {
    problem_ = "refused as having played today";
  }
  if (auto created = LineEndingWith(screen, " has been created.")) {
    if (created->rfind("Team ", 0) == 0) {
      std::string teamName = created->substr(5);
      auto found = world_.teams.find(Upper(teamName));
      // Founded in the mystery that is over, and gone with it since.
      const bool goneWithItsMystery = found == world_.teams.end() && !ofNewMystery_ && world_.restartDone;
      if (!goneWithItsMystery) {
        TeamModel& team = world_.teams[Upper(teamName)];
        // A copy of a team of the mystery that is over is a new name now.
        if (newTeamIsCopy_ && copiedTeamOfNewMystery_ == ofNewMystery_) {
          problem_ = "a team name in use was accepted: " + teamName;
        }
        if (team.name.empty()) team.name = teamName;
        team.created = true;
        team.members.insert(name_);
        team.ofNewMystery = ofNewMystery_;
      }
    }
  }
  auto team = world_.teams.find(chosenTeam_);
  if (screen.find("You are now a member of team ") != std::string_view::npos) {
    if (team == world_.teams.end()) {
      // A team of the mystery that is over is gone with it.
      if (!newMysteryHere) problem_ = "joined a team nobody founded";
    } else {
      team->second.members.insert(name_);
    }
  }
  if (screen.find("You are now no longer a member of team ") != std::string_view::npos) {
    if (team == world_.teams.end()) {
      if (!newMysteryHere) problem_ = "left a team nobody founded";
    } else {
      team->second.members.erase(name_);
    }
  }
}

Reply ScriptedCaller::SitAWhile(Reply reply) {
  if (!Chance(kSitChance)) return reply;
  ++world_.figures.sittings;
  reply.delayMs += Uniform(kSitShortestMs, kSitLongestMs);
  return reply;
}

Reply ScriptedCaller::Next(std::string_view screen, std::chrono::steady_clock::time_point now) {
  std::string_view tail = TrimmedTail(screen);
  auto ends = [&](std::string_view prompt) { return EndsWith(tail, prompt); };
  const bool refused = ends(kContinue) && screen.find(kRetry) != std::string_view::npos;

  Observe(screen);
  Reply reply;
  if (refused) {
    ++world_.figures.retries;
    retryWatch_.Refused(now);
    reply = Send("C", Uniform(2, 40));  // the file is busy: let the other node finish
  } else if (ends(kContinue)) {
    reply = Send(Chance(0.1) ? "c" : "C");
    // Reading the first note of a check: the other nodes must not wait for
    // the reader (a sitting at every note of a full file would make the run
    // a long one).
    if (screen.find("Checking for messages.....") != std::string_view::npos &&
        screen.find("You have a message...") != std::string_view::npos) {
      reply = SitAWhile(reply);
    }
  } else if (ends(kMainMenu)) {
    reply = MainMenu();
    atMainMenu_ = true;
  } else if (ends(kTeamMenu)) {
    reply = TeamMenu();
  } else if (ends("[Y/N]")) {
    reply = YesNo(screen);
  } else if (ends("<Y/N>")) {
    reply = Send("Y");
  } else if (ends("OR PRESS RETURN")) {
    reply = NotebookEntry();
  } else if (ends("Input First or Vertical Room Coordinate (The number before the comma)")) {
    if (Chance(0.2)) {
      reply = Send(Chance(0.5) ? "0\r" : "11\r");  // out of range: asked again
    } else {
      notebook_.bloodVertical = std::to_string(Uniform(1, 10));
      reply = Send(notebook_.bloodVertical + "\r");
    }
  } else if (ends("Input Second or Horizontal Room Coordinate (The number after the comma)")) {
    notebook_.bloodHorizontal = std::to_string(Uniform(1, 10));
    reply = Send(notebook_.bloodHorizontal + "\r");
  } else if (ends("Enter {Player NAME} OR {ALL} OR ENTER/RETURN")) {
    reply = Addressee();
  } else if (inMessage_ && LastLine(tail).substr(0, 4) == "TO: ") {
    reply = NoteLines();
  } else if (ends("Send this message? {Y/N}")) {
    inMessage_ = false;
    if (Chance(0.9)) {
      world_.notes.insert(note_);
      reply = Send("Y");
    } else {
      reply = Send("N");
    }
  } else if (ends("Please enter Team Name>")) {
    reply = NewTeamName();
  } else if (ends("Please enter Team Password>")) {
    reply = NewTeamPassword();
  } else if (ends("Please choose a team NUMBER")) {
    reply = SitAWhile(TeamNumber(screen));
  } else if (ends("Please enter PASSWORD")) {
    reply = SitAWhile(TeamPassword());
  } else if (ends("Please choose a player NUMBER")) {
    reply = TeammateNumber(screen);
  } else if (ends(kMergeQuestion)) {
    reply = SitAWhile(MergeQuestion(screen));
  } else if (ends("Enter name of Alleged Suspect ---")) {
    reply = Suspect();
  } else if (ends("Enter name of Murder Weapon ---")) {
    reply = Weapon();
  } else if (ends("More Y/N ?")) {
    int pick = Uniform(0, 3);
    reply = Send(pick == 0 ? "N" : pick == 1 ? "\r" : pick == 2 ? "y" : "Y");
  } else {
    return reply;  // still sending, or a screen the caller does not know
  }
  if (!ends(kMainMenu)) atMainMenu_ = false;
  if (!refused) retryWatch_.Through(now);
  world_.figures.longestRetryWaitSeconds =
      std::max(world_.figures.longestRetryWaitSeconds, retryWatch_.longestSeconds());
  ++world_.figures.prompts;
  toldOnce_ = false;  // the next screen is a new one
  return reply;
}

Reply ScriptedCaller::MainMenu() {
  if (!registered_) {
    registered_ = true;
    if (world_.players.emplace(name_, PlayerModel{}).second) world_.knownNames.push_back(name_);
  }
  teamOp_ = TeamOp::None;  // a team command that ended at the roster
  inMessage_ = false;
  ++world_.figures.actions;
  if (planAt_ >= plan_.size()) {
    switch (ending_) {
      case Ending::Quit:
        saveExpected_ = true;
        return Send(Chance(0.5) ? "Q" : "q");
      case Ending::Accuse:
        return Send("M");
      case Ending::HangUp: {
        Reply r;
        r.kind = Reply::Kind::HangUp;
        return r;
      }
    }
  }
  if (!weaponHere_.empty() && carrying_.empty() && turns_ > 0 && Chance(0.7)) return Send("T");
  if (!carrying_.empty() && Chance(0.3)) return Send(Chance(0.5) ? "D" : "d");
  Command command = plan_[planAt_++];
  switch (command) {
    case Command::Move: {
      static const char* const kKeys[] = {"N", "S", "E", "W", "n", "s", "e", "w", "8", "2", "6", "4"};
      return Send(kKeys[Uniform(0, 11)]);
    }
    case Command::Inventory: return Send("I");
    case Command::Notebook: {
      notebookEntries_.clear();
      int entries = Uniform(1, 3);
      for (int i = 0; i < entries; ++i) {
        switch (Uniform(0, 5)) {
          case 0: notebookEntries_.push_back("23"); break;
          case 1: notebookEntries_.push_back("0"); break;
          case 2:
            notebookEntries_.push_back(std::to_string(Uniform(1, 22)) + "," +
                                       std::to_string(Uniform(1, 22)));
            break;
          case 3:
            notebookEntries_.push_back(std::to_string(Uniform(1, 22)) + ",," +
                                       std::to_string(Uniform(1, 22)));
            break;
          default: notebookEntries_.push_back(std::to_string(Uniform(1, 22))); break;
        }
      }
      return Send("A");
    }
    case Command::Message:
      inMessage_ = true;
      return Send("L");
    case Command::ReadMessages: return Send("B");
    case Command::FoundTeam: teamOp_ = TeamOp::Found; break;
    case Command::JoinTeam: teamOp_ = TeamOp::Join; break;
    case Command::LeaveTeam: teamOp_ = TeamOp::Leave; break;
    case Command::ListTeams: teamOp_ = TeamOp::List; break;
    case Command::CheckTeammate: teamOp_ = TeamOp::Check; break;
    case Command::Help: return Send("H");
    case Command::MoreHelp: return Send("z");
    case Command::HallOfFame: return Send("F");
    case Command::Players: return Send("O");
    case Command::Time: return Send("R");
    case Command::Expert: return Send("X");
    case Command::Nothing: return Send("\r");
  }
  teamOpSent_ = false;
  return Send("C");
}

Reply ScriptedCaller::TeamMenu() {
  ++world_.figures.actions;
  if (teamOp_ == TeamOp::None || teamOpSent_) {
    teamOp_ = TeamOp::None;
    return Send("Q");
  }
  teamOpSent_ = true;
  switch (teamOp_) {
    case TeamOp::Found: return Send("S");
    case TeamOp::Join: return Send("j");
    case TeamOp::Leave: return Send("L");
    case TeamOp::Check: return Send("C");
    default: return Send("T");
  }
}

Reply ScriptedCaller::YesNo(std::string_view screen) {
  std::string_view line = LastLine(TrimmedTail(screen));
  if (line.find("passage") != std::string_view::npos) return Send(Chance(0.4) ? "Y" : "n");
  if (line.find("question this supect") != std::string_view::npos) {
    return Send(Chance(0.15) ? "y" : "N");
  }
  return Send(Chance(0.5) ? "Y" : "N");  // the peep-hole
}

// Toggles as the notebook does: a list is handled item by item up to the
// first item out of range; 23 asks for the blood room (answered at its
// prompts).
void ScriptedCaller::ApplyNotebookEntry(const std::string& entry) {
  std::vector<std::string> items;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = entry.find(',', start);
    items.push_back(entry.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  for (const std::string& item : items) {
    int value = item.empty() ? 0 : std::atoi(item.c_str());
    if (value < 1 || value > 23) break;
    if (value == 23) continue;
    char& mark = notebook_.marks[static_cast<std::size_t>(value - 1)];
    mark = mark == 'X' ? '-' : 'X';
  }
}

Reply ScriptedCaller::NotebookEntry() {
  if (notebookEntries_.empty()) return Send("\r");
  std::string entry = notebookEntries_.front();
  notebookEntries_.erase(notebookEntries_.begin());
  ApplyNotebookEntry(entry);
  return Send(entry + "\r");
}

Reply ScriptedCaller::Addressee() {
  int pick = Uniform(0, 19);
  std::string answer;
  if (pick < 2) {
    inMessage_ = false;
    return Send("\r");  // changed his mind
  }
  if (pick == 2) {
    inMessage_ = false;
    return Send("Nobody Of That Name\r");  // not found
  }
  if (pick < 6) {
    answer = pick == 3 ? "ALL" : pick == 4 ? "all" : "All";
  } else if (pick < 11) {
    answer = Lower(name_);
  } else {
    answer = world_.knownNames[static_cast<std::size_t>(
        Uniform(0, static_cast<int>(world_.knownNames.size()) - 1))];
  }
  note_ = NoteModel{};
  note_.recipient = ProperName(answer);
  note_.sender = name_;
  int id = world_.nextNote++;
  note_.line1 = "Note " + std::to_string(id) + " for " + note_.recipient;
  note_.line2 = Chance(0.3) ? "" : "Seen near (" + std::to_string(vertical_) + "," +
                                       std::to_string(horizontal_) + ") caf\x82 au lait";
  note_.line3 = Chance(0.5) ? "" : std::string(78, static_cast<char>('a' + id % 26));
  return Send(answer + "\r");
}

Reply ScriptedCaller::NoteLines() {
  // The three line editors read what is typed ahead, one after another.
  return Send(note_.line1 + "\r" + note_.line2 + "\r" + note_.line3 + "\r");
}

Reply ScriptedCaller::NewTeamName() {
  std::vector<std::string> made;
  for (const auto& [key, team] : world_.teams) {
    if (team.created && team.ofNewMystery == ofNewMystery_) made.push_back(team.name);
  }
  newTeamIsCopy_ = !made.empty() && Chance(0.15);
  if (newTeamIsCopy_) {
    newTeamName_ = Lower(made[static_cast<std::size_t>(Uniform(0, static_cast<int>(made.size()) - 1))]);
    copiedTeamOfNewMystery_ = ofNewMystery_;
  } else {
    newTeamName_ = "Squad of " + name_;
    if (world_.teams.count(Upper(newTeamName_))) newTeamName_ += " " + std::to_string(Uniform(10, 99));
  }
  return Send(newTeamName_ + "\r");
}

Reply ScriptedCaller::NewTeamPassword() {
  std::string password;
  static const char kLetters[] = "abcdefghijkmnpqrstuvwxyzABCDEFGH23456789";
  for (int i = 0; i < 6; ++i) password += kLetters[Uniform(0, static_cast<int>(sizeof kLetters) - 2)];
  std::string key = Upper(newTeamName_);
  if (!newTeamIsCopy_ && !world_.teams.count(key)) {
    TeamModel& team = world_.teams[key];
    team.name = newTeamName_;
    team.password = Upper(password);
  }
  return Send(password + "\r");
}

Reply ScriptedCaller::TeamNumber(std::string_view screen) {
  std::vector<std::pair<int, std::string>> roster = RosterLines(screen);
  if (roster.empty() || Chance(0.05)) {
    teamOp_ = TeamOp::None;
    return Send(Chance(0.5) ? "0\r" : "\r");  // no team: back to the main menu
  }
  std::vector<std::pair<int, std::string>> mine;
  for (const auto& entry : roster) {
    auto team = world_.teams.find(Upper(entry.second));
    if (team != world_.teams.end() && team->second.members.count(name_)) mine.push_back(entry);
  }
  const bool ownTeam = teamOp_ == TeamOp::Leave || teamOp_ == TeamOp::Check;
  const auto& pool = (ownTeam && !mine.empty() && Chance(0.8)) ? mine : roster;
  const auto& pick = pool[static_cast<std::size_t>(Uniform(0, static_cast<int>(pool.size()) - 1))];
  chosenTeam_ = Upper(pick.second);
  return Send(std::to_string(pick.first) + "\r");
}

Reply ScriptedCaller::TeamPassword() {
  auto team = world_.teams.find(chosenTeam_);
  std::string password = team == world_.teams.end() ? "" : team->second.password;
  if (password.empty() || Chance(0.1)) {
    chosenTeam_ = "";  // a wrong password changes nothing
    return Send("wrong!\r");
  }
  return Send((Chance(0.5) ? Lower(password) : password) + "\r");
}

// A member of the team as listed (oneself included), now and then no one.
Reply ScriptedCaller::TeammateNumber(std::string_view screen) {
  std::vector<std::string> members = MemberLines(screen);
  std::vector<int> taken;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i] != "OPEN") taken.push_back(static_cast<int>(i) + 1);
  }
  if (taken.empty() || Chance(0.1)) return Send("\r");  // back to the team menu
  return Send(std::to_string(taken[static_cast<std::size_t>(Uniform(0, static_cast<int>(taken.size()) - 1))]) +
              "\r");
}

// The caller's record was saved before the notebook was shown; a Y adds the
// marks on the screen to his own, and the merge is stored at once.
Reply ScriptedCaller::MergeQuestion(std::string_view screen) {
  Observe(screen);
  PlayerModel& player = world_.players[name_];
  player.saved = true;
  player.vertical = vertical_;
  player.horizontal = horizontal_;
  player.date = world_.today;
  player.notebook = notebook_;
  savedDuringVisit_ = true;
  std::optional<Notebook> shown = NotebookOnScreen(screen);
  if (!shown) {
    problem_ = "a teammate's notebook the caller cannot read";
    return Send("N");
  }
  if (!Chance(0.6)) return Send(Chance(0.5) ? "N" : "n");
  MergeInto(notebook_, *shown);
  player.notebook = notebook_;
  ++world_.figures.merges;
  return Send(Chance(0.5) ? "Y" : "y");
}

Reply ScriptedCaller::Suspect() {
  std::vector<std::string> innocent;
  for (std::string_view s : game::kSuspectNames) {
    if (s != world_.murderer) innocent.emplace_back(s);
  }
  if (Chance(0.5)) {
    saveExpected_ = true;  // the wrong person: the visit ends with a save
    return Send(innocent[static_cast<std::size_t>(Uniform(0, static_cast<int>(innocent.size()) - 1))] + "\r");
  }
  return Send(Upper(world_.murderer) + "\r");
}

Reply ScriptedCaller::Weapon() {
  std::vector<std::string> wrong;
  for (std::string_view w : game::kWeaponNames) {
    if (w != world_.murderWeapon) wrong.emplace_back(w);
  }
  saveExpected_ = true;  // the wrong weapon: never a win
  return Send(Lower(wrong[static_cast<std::size_t>(Uniform(0, static_cast<int>(wrong.size()) - 1))]) + "\r");
}

void ScriptedCaller::Ended(bool clean, const std::string& dateNow) {
  if (!clean || !saveExpected_) return;
  PlayerModel& player = world_.players[name_];
  player.saved = true;
  player.date = dateNow;
  player.ofNewMystery = ofNewMystery_;
  if (!ofNewMystery_ && world_.restartDone) {
    // Saved before the new mystery came (else the save would have told of
    // it), which then reset the record.
    player.vertical = 10;
    player.horizontal = 5;
    player.notebook = Notebook{};
    return;
  }
  player.vertical = vertical_;
  player.horizontal = horizontal_;
  player.notebook = notebook_;
}

}  // namespace stress
