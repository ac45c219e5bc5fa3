// What the scripted callers know between them and what the data files must
// hold afterwards: the players and their last saves, the teams with their
// passwords and members, the notes that were sent.
#pragma once

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace stress {

struct Notebook {
  std::string marks = std::string(22, '-');
  std::string bloodVertical, bloodHorizontal;  // as typed
};

struct PlayerModel {
  bool saved = false;  // a save reached players.dat
  int vertical = 10, horizontal = 5;
  std::string date;  // of the last save
  Notebook notebook;
  bool ofNewMystery = false;  // saved by a visit that played the mystery made by hand
};

struct TeamModel {
  std::string name;
  std::string password;
  std::set<std::string> members;
  bool created = false;
  bool ofNewMystery = false;
};

struct NoteModel {
  std::string recipient, line1, line2, line3, sender;
  bool operator<(const NoteModel& o) const {
    return std::tie(recipient, line1, line2, line3, sender) <
           std::tie(o.recipient, o.line1, o.line2, o.line3, o.sender);
  }
};

struct Figures {
  int visits = 0, quits = 0, hangUps = 0, accusations = 0;
  int actions = 0, retries = 0, prompts = 0;
  int sittings = 0;  // prompts a caller sat at for a while before answering
  int merges = 0;    // teammates' notebooks added to a caller's
  int toldOfNewMystery = 0;  // visits that outlived their mystery and were told
  double restartSeconds = 0;
  int visitsOverTheRestart = 0;  // still playing when it had ended
  double slowestHangUpSeconds = 0;
  double longestRetryWaitSeconds = 0;  // from a first Error 70 to getting through
  // With the game directory on two machines' mounts: the same, per machine.
  double longestRetryWaitOnMachine[2] = {0, 0};
  int kills = 0;               // visits killed (SIGKILL) with a weapon in hand
  int recoveredElsewhere = 0;  // their weapons put back by a check on the other machine
};

struct World {
  std::string murderer, murderWeapon;
  std::string today;  // MM-DD-YYYY, the date a save stores
  // The new mystery made by hand in the middle of the run: started, and
  // done (restart ended and the models followed it).
  bool restartStarted = false, restartDone = false;
  std::map<std::string, PlayerModel> players;   // by caller name
  std::vector<std::string> knownNames;          // names already in players.dat
  std::map<std::string, TeamModel> teams;       // by upper-cased name
  std::multiset<NoteModel> notes;
  int nextNote = 1;
  int nightlies = 0;  // nightly runs during play: each ages the notes a day
  Figures figures;
};

}  // namespace stress
