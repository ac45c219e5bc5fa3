#include "admin/admin.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "admin/display_text.h"
#include "admin/game_state.h"
#include "admin/player_actions.h"
#include "admin/reports.h"
#include "gamefiles/game_directory.h"

#ifndef SLEUTHER_VERSION
#define SLEUTHER_VERSION "unknown"
#endif

namespace admin {

namespace {

enum class Command { None, Players, PlayAgain, Remove, Mystery };

struct Parsed {
  Command command = Command::None;
  std::string directory;
  std::vector<std::string> words;  // the player's name, in words
  bool json = false, removeNotes = false, solution = false;
  bool allowSharedDir = false;
  bool help = false, version = false;
  std::string error;
};

struct CommandName {
  std::string_view name;
  Command command;
};
constexpr CommandName kCommands[] = {
    {"players", Command::Players},
    {"play-again", Command::PlayAgain},
    {"remove", Command::Remove},
    {"mystery", Command::Mystery},
};

Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size() && p.error.empty(); ++i) {
    const std::string& arg = args[i];
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "-h" || arg == "--help") {
        p.help = true;
      } else if (arg == "--version") {
        p.version = true;
      } else if (arg == "-d" || arg == "--dir") {
        if (i + 1 >= args.size()) {
          p.error = arg + " needs a directory";
        } else {
          p.directory = args[++i];
        }
      } else if (arg.rfind("--dir=", 0) == 0) {
        p.directory = arg.substr(6);
      } else if (arg == gamefiles::kAllowSharedDirOption) {
        p.allowSharedDir = true;
      } else if (arg == "--json") {
        p.json = true;
      } else if (arg == "--remove-notes") {
        p.removeNotes = true;
      } else if (arg == "--keep-notes") {
        p.removeNotes = false;
      } else if (arg == "--solution") {
        p.solution = true;
      } else {
        p.error = "unknown option " + SafeText(arg);
      }
      continue;
    }
    if (p.command != Command::None) {
      p.words.push_back(arg);
      continue;
    }
    for (const CommandName& c : kCommands) {
      if (arg == c.name) p.command = c.command;
    }
    if (p.command == Command::None) p.error = "unknown command " + SafeText(arg);
  }
  if (!p.error.empty() || p.help || p.version) return p;
  bool needsName = p.command == Command::PlayAgain || p.command == Command::Remove;
  if (p.command == Command::None) {
    p.error = "no command given";
  } else if (needsName && p.words.empty()) {
    p.error = "the player's name is needed";
  } else if (!needsName && !p.words.empty()) {
    p.error = "unexpected " + SafeText(p.words.front());
  } else if (p.json && p.command != Command::Players) {
    p.error = "--json goes with players";
  } else if (p.removeNotes && p.command != Command::Remove) {
    p.error = "--remove-notes goes with remove";
  } else if (p.solution && p.command != Command::Mystery) {
    p.error = "--solution goes with mystery";
  }
  return p;
}

// The words of a name typed without quotes make one name, one blank apart.
std::string JoinedName(const std::vector<std::string>& words) {
  std::string name;
  for (const std::string& w : words) name += (name.empty() ? "" : " ") + w;
  return name;
}

int Problem(std::ostream& err, const std::string& text) {
  err << "sleuther-admin: " << text << "\n";
  return 1;
}

std::string Today(const Settings& settings) {
  door::Clock& clock = settings.clock ? *settings.clock : door::SystemClock();
  return door::DateText(clock.Now());
}

int ListPlayers(const Parsed& p, std::ostream& out, std::ostream& err, const Settings& settings) {
  std::vector<StoredPlayer> players;
  std::vector<StoredTeam> teams;
  gamefiles::Status status = Patiently(settings.patience, [&] { return ReadPlayers(players); });
  if (status.ok()) status = Patiently(settings.patience, [&] { return ReadTeams(teams); });
  if (!status.ok()) return Problem(err, FailureText(status, settings.patience));
  if (p.json) {
    PrintPlayerJson(out, players, teams, Today(settings));
  } else {
    PrintPlayerTable(out, players, teams, Today(settings));
  }
  return 0;
}

int PlayAgain(const std::string& name, std::ostream& out, std::ostream& err, const Settings& settings) {
  PlayAgainResult result;
  gamefiles::Status status = PlayAgainToday(name, Today(settings), settings.patience, result);
  if (!status.ok()) return Problem(err, FailureText(status, settings.patience));
  std::string who = ShownText(result.name);
  if (result.changed) {
    out << who << " may play again today (the visit of " << ShownText(result.lastVisit) << " no longer counts).\n";
  } else if (result.lastVisit.empty()) {
    out << who << " has not played yet: nothing to change.\n";
  } else {
    out << who << " has not played today (last visit " << ShownText(result.lastVisit) << "): nothing to change.\n";
  }
  return 0;
}

int Remove(const std::string& name, bool removeNotes, std::ostream& out, std::ostream& err,
           const Settings& settings) {
  RemoveResult result;
  gamefiles::Status status = RemovePlayer(name, removeNotes, settings.patience, result);
  if (!status.ok()) return Problem(err, FailureText(status, settings.patience));
  out << "Removed " << ShownText(result.name) << " (record " << result.record << "): " << result.slotsOpened
      << (result.slotsOpened == 1 ? " team slot" : " team slots") << " opened, " << result.notesToThem
      << (result.notesToThem == 1 ? " note" : " notes") << " to them " << (result.notesRemoved ? "removed" : "kept")
      << ".\n";
  return 0;
}

}  // namespace

std::string UsageText() {
  return "Usage: sleuther-admin [-d DIR] COMMAND\n"
         "\n"
         "Looks after the players of a Sleuther game directory (the working directory,\n"
         "or DIR), under the same locks as the game.\n"
         "\n"
         "  players [--json]           the players: name, last visit, position, notebook\n"
         "                             marks, teams; as a table, or as JSON\n"
         "  play-again NAME            let NAME play again today\n"
         "  remove NAME [--remove-notes]\n"
         "                             remove NAME's record and open their team slots;\n"
         "                             notes to them are kept unless --remove-notes\n"
         "  mystery [--solution]       the day of the mystery, the last winner, the teams\n"
         "                             and the Hall of Fame; --solution adds the answer\n"
         "\n"
         "  -d, --dir DIR              work in the game directory DIR\n"
         "  --allow-shared-dir         let root use a game directory root owns that a\n"
         "                             group or others may write (refused without it)\n"
         "  --help                     show this text\n"
         "  --version                  show the version\n"
         "\n"
         "A name may be given in several words or quoted; letter case does not matter.\n";
}

int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Settings& settings) {
  Parsed p = Parse(args);
  if (p.help) {
    out << UsageText();
    return 0;
  }
  if (p.version) {
    out << "sleuther-admin " << SLEUTHER_VERSION << "\n";
    return 0;
  }
  if (!p.error.empty()) {
    err << "sleuther-admin: " << p.error << " (try --help)\n";
    return 2;
  }
  std::string name;
  if (!p.words.empty()) {
    std::string problem;
    name = TypedName(JoinedName(p.words), problem);
    if (!problem.empty()) return Problem(err, problem);
  }
  if (!p.directory.empty() && ::chdir(p.directory.c_str()) != 0) {
    return Problem(err, SafeText(p.directory) + ": " + std::strerror(errno));
  }
  if (!gamefiles::IsGameDirectory()) return Problem(err, SafeText(gamefiles::NotAGameDirectoryText()));
  gamefiles::Status owner = gamefiles::ActAsGameDirectoryOwner(p.allowSharedDir);
  if (!owner.ok()) return Problem(err, FailureText(owner, settings.patience));

  switch (p.command) {
    case Command::Players:
      return ListPlayers(p, out, err, settings);
    case Command::PlayAgain:
      return PlayAgain(name, out, err, settings);
    case Command::Remove:
      return Remove(name, p.removeNotes, out, err, settings);
    case Command::Mystery: {
      gamefiles::Status status = PrintMystery(out, p.solution, settings.patience);
      return status.ok() ? 0 : Problem(err, FailureText(status, settings.patience));
    }
    case Command::None:
      break;
  }
  return 2;
}

}  // namespace admin
