/*
 * Turns one sleuther-admin command line into one operation on a game directory and an exit status.
 * Parse matches the words against kCommands and kOptions and leaves a Parsed, which CheckParsed
 * tests against the command's row. RunAdmin then converts the typed names, enters the directory,
 * checks it, settles under which owner to act, and sends the command to a handler or a report. The
 * order matters: a bad name ends the run before the directory is entered, and no command runs
 * before the owner step has succeeded. Handlers share a Context, whose Report turns a Status into
 * exit status 0 or 1.
 */
#include "admin/admin.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "admin/display_text.h"
#include "admin/game_state.h"
#include "admin/note_actions.h"
#include "admin/player_actions.h"
#include "admin/reports.h"
#include "admin/team_actions.h"
#include "admin/visits.h"
#include "door/text.h"
#include "gamefiles/game_directory.h"
#include "gamefiles/visit_log.h"
#include "restart/restart.h"

#ifndef SLEUTHER_VERSION
// A build that passes no version still compiles; --version then prints this word.
#define SLEUTHER_VERSION "unknown"
#endif

namespace admin {

namespace {

// Each value but None has a row in kCommands and a case in RunAdmin's switch; a new command needs
// all three.
enum class Command {
  None, Players, Player, Rename, Reset, PlayAgain, Remove, Teams, TeamDelete, TeamRename, TeamPassword,
  Notes, NoteDelete, NotesDelete, Mystery, NewSeason, Who, Stats,
};

// What follows a command's name.
enum class Operand { None, Name, Team, Number };

// The options, as bits of what each command accepts.
enum Option : unsigned {
  // Powers of two, so that a command's accepted options fit in one number: notes-delete takes kTo
  // | kFrom, which is 8 + 16 = 24.
  kJson = 1, kRemoveNotes = 2, kSolution = 4, kTo = 8, kFrom = 16, kPassword = 32, kYes = 64, kKeepFame = 128,
};

// One row drives the checks for its command: `operand` says which words must follow it, `options`
// which option bits it accepts. CheckParsed refuses what the row does not allow, so the handlers
// need not test for it.
struct CommandName {
  std::string_view name;
  Command command;
  Operand operand;
  unsigned options;
};
// Parsed keeps a pointer to a row of this table, which stays valid after Parse returns because the
// table lives as long as the program.
constexpr CommandName kCommands[] = {
    {"players", Command::Players, Operand::None, kJson},
    {"player", Command::Player, Operand::Name, kJson},
    {"rename", Command::Rename, Operand::Name, kTo},
    {"reset", Command::Reset, Operand::Name, 0},
    {"play-again", Command::PlayAgain, Operand::Name, 0},
    {"remove", Command::Remove, Operand::Name, kRemoveNotes},
    {"teams", Command::Teams, Operand::None, kJson},
    {"team-delete", Command::TeamDelete, Operand::Team, 0},
    {"team-rename", Command::TeamRename, Operand::Team, kTo},
    {"team-password", Command::TeamPassword, Operand::Team, kPassword},
    {"notes", Command::Notes, Operand::None, kJson},
    {"note-delete", Command::NoteDelete, Operand::Number, 0},
    {"notes-delete", Command::NotesDelete, Operand::None, kTo | kFrom},
    {"mystery", Command::Mystery, Operand::None, kJson | kSolution},
    {"new-season", Command::NewSeason, Operand::None, kYes | kKeepFame},
    {"who", Command::Who, Operand::None, kJson},
    {"stats", Command::Stats, Operand::None, kJson},
};

struct OptionName {
  std::string_view name;
  Option option;
};
// Only the options that are kept as bits. Parse handles --dir, --help, --version, --keep-notes and
// the shared directory option by itself, so CheckParsed accepts those with any command.
constexpr OptionName kOptions[] = {
    {"--json", kJson},   {"--remove-notes", kRemoveNotes}, {"--solution", kSolution}, {"--to", kTo},
    {"--from", kFrom},   {"--password", kPassword},        {"--yes", kYes},           {"--keep-fame", kKeepFame},
};

struct Parsed {
  // Null until a word matches a command. RunAdmin may follow it only after help, version and
  // `error` have been dealt with, since a parse without an error, help or version has passed
  // CheckParsed.
  const CommandName* command = nullptr;
  std::string directory;
  std::vector<std::string> words;       // the operand, in words
  std::vector<std::string> otherWords;  // after --to or --from
  std::string password;
  unsigned options = 0;
  bool allowSharedDir = false;
  bool help = false, version = false;
  // The first problem found; it ends the parse, and RunAdmin answers it with exit status 2.
  std::string error;
};

// Expects a single bit. For kTo | kFrom together no entry is equal to 24 and the text is empty,
// which is why CheckParsed refuses that pair before it asks for the text.
std::string_view OptionText(unsigned option) {
  for (const OptionName& o : kOptions) {
    if (o.option == option) return o.name;
  }
  return "";
}

// Checks what the command line holds against what its command takes.
void CheckParsed(Parsed& p) {
  if (!p.command) {
    p.error = "no command given";
    return;
  }
  const CommandName& c = *p.command;
  // Looks for a bit that was given but is not in the command's mask: `players --to Ann` has kTo
  // set while the row holds kJson alone, so it is refused. With several such options, the first in
  // kOptions is named, not the first typed.
  for (const OptionName& o : kOptions) {
    if ((p.options & o.option) && !(c.options & o.option)) {
      p.error = std::string(o.name) + " does not go with " + std::string(c.name);
      return;
    }
  }
  // The first test that matches gives the message, so the order counts: the operand comes before
  // the name after --to or --from.
  if (c.operand == Operand::None && !p.words.empty()) {
    p.error = "unexpected " + SafeText(p.words.front());
  } else if (c.operand == Operand::Name && p.words.empty()) {
    p.error = "the player's name is needed";
  } else if (c.operand == Operand::Team && p.words.empty()) {
    // A number must be a single word, whereas the words of a name are joined later; `note-delete 3
    // 4` is refused here.
    p.error = "the team's number or name is needed";
  } else if (c.operand == Operand::Number && p.words.size() != 1) {
    p.error = "the note's record number is needed";
  } else if ((c.command == Command::Rename || c.command == Command::TeamRename) && !(p.options & kTo)) {
    p.error = std::string(c.name) + " needs --to and the new name";
  } else if (c.command == Command::NotesDelete && (p.options & (kTo | kFrom)) == 0) {
    // Only notes-delete can get as far as having both bits, because the loop above has already
    // refused --from for the rename commands.
    p.error = "notes-delete needs --to NAME or --from NAME";
  } else if ((p.options & kTo) && (p.options & kFrom)) {
    // The option was there but no word came after it, as in `rename Ann --to`.
    p.error = "--to and --from do not go together";
  } else if ((p.options & (kTo | kFrom)) && p.otherWords.empty()) {
    p.error = std::string(OptionText(p.options & (kTo | kFrom))) + " needs a name";
  }
}

// The first word that is not an option names the command; later ones are collected for its operand
// or for the name after --to or --from. The loop stops at the first error, so what follows a bad
// word is not looked at.
Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  // `afterName` is not cleared again: once --to or --from is seen, all further plain words belong
  // to the second name. `rename --to Bob Ann` therefore leaves the operand empty and is refused.
  // `optionsEnded` lets a name that starts with "-" follow "--".
  bool optionsEnded = false, afterName = false;
  for (std::size_t i = 0; i < args.size() && p.error.empty(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is too short to be an option and counts as a word.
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
          // Steps over the value, so the loop does not read the directory as a word; a value that
          // starts with "-" is taken as it is.
          p.directory = args[++i];
        }
      } else if (arg.rfind("--dir=", 0) == 0) {
        // 6 is the length of "--dir=". Nothing after the sign leaves the directory empty, and
        // RunAdmin then stays in the working directory.
        p.directory = arg.substr(6);
      } else if (arg == gamefiles::kAllowSharedDirOption) {
        p.allowSharedDir = true;
      } else if (arg == "--keep-notes") {
        // Clears the bit instead of setting one, so of --remove-notes and --keep-notes the one
        // typed last decides.
        p.options &= ~kRemoveNotes;
      } else {
        bool known = false;
        for (const OptionName& o : kOptions) {
          if (arg != o.name) continue;
          known = true;
          p.options |= o.option;
          if (o.option == kTo || o.option == kFrom) afterName = true;
          // The password is the one option of this table whose value is taken at once, as a single
          // argument; --to and --from collect plain words instead.
          if (o.option == kPassword) {
            if (i + 1 >= args.size()) {
              p.error = "--password needs a password";
            } else {
              p.password = args[++i];
            }
          }
        }
        if (!known) p.error = "unknown option " + SafeText(arg);
      }
      continue;
    }
    // Once the command is known, words are not compared with command names any more, so `player
    // stats` looks for a player called "stats".
    if (p.command) {
      (afterName ? p.otherWords : p.words).push_back(arg);
      continue;
    }
    for (const CommandName& c : kCommands) {
      if (arg == c.name) p.command = &c;
    }
    if (!p.command) p.error = "unknown command " + SafeText(arg);
  }
  // Help and version need no command, so the check is left out for them.
  if (p.error.empty() && !p.help && !p.version) CheckParsed(p);
  return p;
}

// The words of a name typed without quotes make one name, one blank apart.
std::string JoinedName(const std::vector<std::string>& words) {
  // {"Ann", "Lee"} becomes "Ann Lee"; the blank is put before each word once the name holds
  // something, so none is left at the end.
  std::string name;
  for (const std::string& w : words) name += (name.empty() ? "" : " ") + w;
  return name;
}

// Returns the exit status for a problem, so that a caller can write the message and leave in one
// statement.
int Problem(std::ostream& err, const std::string& text) {
  err << "sleuther-admin: " << text << "\n";
  return 1;
}

std::string Today(const Settings& settings) {
  door::Clock& clock = settings.clock ? *settings.clock : door::SystemClock();
  return door::DateText(clock.Now());
}

// The sysop's Y, asked on the terminal; anything else (or no answer) is no.
bool Confirmed(const Settings& settings, std::ostream& out, const std::string& question) {
  // Flushed because no line end follows, and the question must be visible before the tool waits
  // for the answer.
  out << question << " [y/N] " << std::flush;
  std::string answer;
  // No stream, or one at its end, counts as no; the line end closes the question's line, which no
  // typed Enter has done.
  if (!settings.answers || !std::getline(*settings.answers, answer)) {
    out << "\n";
    return false;
  }
  // Only the end is trimmed and the case is evened out: "yes " is accepted, " y" with a blank in
  // front is not.
  answer = door::Upper(door::TrimRight(answer));
  return answer == "Y" || answer == "YES";
}

// Lives for one RunAdmin call and refers to that call's objects, so it must not be kept beyond it.
struct Context {
  const Parsed& p;
  std::ostream& out;
  std::ostream& err;
  const Settings& settings;
  // A copy, so that RunAdmin can fill in where notices go without changing the caller's settings.
  Patience patience;
  std::string name, other;  // the operand and the name after --to/--from, as the game stores them
  Form form() const { return (p.options & kJson) ? Form::Json : Form::Table; }
  // Success prints nothing here; the handlers write their own line before or instead of calling
  // this.
  int Report(const gamefiles::Status& status) const {
    return status.ok() ? 0 : Problem(err, FailureText(status, patience));
  }
};

// Finding nothing to change is also a success with exit status 0. An empty `lastVisit` tells a
// player who has not played yet from one whose last visit was on another day.
int PlayAgain(Context& c) {
  PlayAgainResult result;
  gamefiles::Status status = PlayAgainToday(c.name, Today(c.settings), c.patience, result);
  if (!status.ok()) return c.Report(status);
  std::string who = ShownText(result.name);
  if (result.changed) {
    c.out << who << " may play again today (the visit of " << ShownText(result.lastVisit) << " no longer counts).\n";
  } else if (result.lastVisit.empty()) {
    c.out << who << " has not played yet: nothing to change.\n";
  } else {
    c.out << who << " has not played today (last visit " << ShownText(result.lastVisit) << "): nothing to change.\n";
  }
  return 0;
}

// Only 1 takes the singular: 0 gives "0 notes", 1 gives "1 note".
std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

int Remove(Context& c) {
  RemoveResult result;
  bool removeNotes = (c.p.options & kRemoveNotes) != 0;
  gamefiles::Status status = RemovePlayer(c.name, removeNotes, c.patience, result);
  if (!status.ok()) return c.Report(status);
  // The number of notes is told in both cases, so the sysop also learns how many were left behind
  // when they are kept.
  c.out << "Removed " << ShownText(result.name) << " (record " << result.record
        << "): " << Plural(result.slotsOpened, "team slot", "team slots") << " opened, "
        << Plural(result.notesToThem, "note", "notes") << " to them " << (result.notesRemoved ? "removed" : "kept")
        << ".\n";
  return 0;
}

// A visit keeps its player's record in memory and saves it, found by name,
// at its end: a rename, reset or removal under it would be undone or
// doubled then. Empty when the player is not playing now.
std::string PlayingNow(const std::string& name) {
  // Both names go through NameKey, so the typed name and the one in the visit are compared in the
  // same form.
  const std::string key = NameKey(name);
  for (const gamefiles::FoundVisit& v : gamefiles::ListVisits()) {
    // An entry that is not live does not hold back the change.
    if (v.live && NameKey(v.facts.player) == key) {
      return ShownText(door::TrimRight(v.facts.player)) + " is playing now (since " + ShownText(v.facts.start) +
             "); nothing was changed, try again when the visit has ended";
    }
  }
  return "";
}

int Rename(Context& c) {
  RenameResult result;
  gamefiles::Status status = RenamePlayer(c.name, c.other, c.patience, result);
  if (!status.ok()) return c.Report(status);
  // The names come from the result and not from the command line, so the line shows what the
  // operation reports as old and new.
  c.out << "Renamed " << ShownText(result.oldName) << " (record " << result.record << ") to "
        << ShownText(result.newName) << ": " << Plural(result.slots, "team slot", "team slots") << " and "
        << Plural(result.notes, "note", "notes") << " changed; the Hall of Fame keeps the old name.\n";
  return 0;
}

// `stored` is filled by ResetPlayer and used for the message in place of the name as typed.
int Reset(Context& c) {
  std::string stored;
  gamefiles::Status status = ResetPlayer(c.name, c.patience, stored);
  if (!status.ok()) return c.Report(status);
  c.out << ShownText(stored) << " is back in the Foyer with a clean notebook for this mystery.\n";
  return 0;
}

// The three team commands differ in the call and the success line; a failure prints nothing inside
// the switch and is told once by the Report at the end.
int TeamCommand(Context& c) {
  TeamResult result;
  gamefiles::Status status;
  gamefiles::RandomSource& random = c.settings.random ? *c.settings.random : gamefiles::SystemRandom();
  switch (c.p.command->command) {
    case Command::TeamDelete:
      status = DeleteTeam(c.name, c.patience, result);
      if (status.ok()) {
        c.out << "Deleted team " << result.record << " " << ShownText(result.name) << ": "
              << Plural(result.members, "member is", "members are") << " without it now.\n";
      }
      break;
    case Command::TeamRename:
      status = RenameTeam(c.name, c.other, c.patience, result);
      if (status.ok()) {
        c.out << "Renamed team " << result.record << " " << ShownText(result.name) << " to "
              << ShownText(door::TrimRight(c.other)) << ".\n";
      }
      break;
    // Stands for TeamPassword: RunAdmin sends just the three team commands here, and the other two
    // have their own cases.
    default:
      status = SetTeamPassword(c.name, c.p.password, random, c.patience, result);
      if (status.ok()) {
        // The password is taken from the result and not from the command line, where it is empty
        // if the sysop left the choice to the tool.
        c.out << "Team " << result.record << " " << ShownText(result.name) << " has the password " << result.password
              << " now (shown this once; tell it to the members).\n";
      }
      break;
  }
  return c.Report(status);
}

int NotesDelete(Context& c) {
  if (c.p.command->command == Command::NoteDelete) {
    // There is a first word, because CheckParsed lets note-delete through only with exactly one.
    const std::string& word = c.p.words.front();
    // The tests come before std::stoul, which would throw on an empty or non-numeric word. Nine
    // digits give at most 999999999, which fits an unsigned long even where that has 32 bits.
    // Records count from 1, so "0" and "000" are refused too.
    if (word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(word) == 0) {
      return Problem(c.err, "a note's record number is a whole number from 1, not " + SafeText(word));
    }
    gamefiles::Status status = DeleteNote(std::stoul(word), c.patience);
    if (status.ok()) c.out << "Deleted note " << word << ".\n";
    return c.Report(status);
  }
  // CheckParsed has made sure that exactly one of the two options is set, so without kTo it must
  // be --from.
  NoteSide side = (c.p.options & kTo) ? NoteSide::To : NoteSide::From;
  int freed = 0;
  gamefiles::Status status = DeleteNotesOf(side, c.other, c.patience, freed);
  if (status.ok()) {
    c.out << "Deleted " << Plural(freed, "note", "notes") << (side == NoteSide::To ? " to " : " from ")
          << ShownText(door::TrimRight(c.other)) << ".\n";
  }
  return c.Report(status);
}

int NewSeason(Context& c) {
  bool keepFame = (c.p.options & kKeepFame) != 0;
  std::string what = keepFame ? "Start a new mystery (every player back in the Foyer with a clean notebook, no teams)?"
                              : "Start a new season: empty the Hall of Fame and the last winner, and start a new "
                                "mystery (every player back in the Foyer with a clean notebook, no teams)?";
  // With --yes the question is not asked and no input is read. Anything but a clear yes ends here,
  // before the first call that changes the game.
  if (!(c.p.options & kYes) && !Confirmed(c.settings, c.out, what)) {
    return Problem(c.err, "not confirmed: nothing was changed (answer y, or give --yes)");
  }
  restart::Settings wait;
  wait.waitMs = c.patience.waitMs;
  wait.stepMs = c.patience.stepMs;
  bool told = false;
  // Called for each wait while a file is held. `told` limits the notice to the first wait; each
  // call then pauses for the time it was given. The lambda refers to locals of this function, so
  // `wait` must not outlive it.
  wait.sleep = [&](int ms) {
    if (!told) TellWaiting(c.patience, "");
    told = true;
    // Works on a copy, so the step chosen for one pause does not stay in the shared patience.
    Patience step = c.patience;
    step.stepMs = ms;
    Pause(step);
  };
  gamefiles::RandomSource& random = c.settings.random ? *c.settings.random : gamefiles::SystemRandom();
  // The season decides about the Hall of Fame: Continues leaves it, Begins empties it along with
  // the last winner.
  gamefiles::Status status =
      restart::NewMystery(random, wait, keepFame ? restart::Season::Continues : restart::Season::Begins);
  if (!status.ok()) return c.Report(status);
  c.out << (keepFame ? "A new mystery is ready: day 1; the Hall of Fame stays.\n"
                     : "A new season is ready: day 1, the Hall of Fame empty, the players kept.\n");
  return 0;
}

// A name typed on the command line, as the game stores it.
bool TypedWords(const std::vector<std::string>& words, std::string& name, std::string& problem) {
  // TypedName clears `problem` first, so the result speaks for this name alone and not for an
  // earlier one.
  name = TypedName(JoinedName(words), problem);
  return problem.empty();
}

}  // namespace

// Written by hand and not built from kCommands or kOptions; a change to those tables has to be
// repeated here.
std::string UsageText() {
  return "Usage: sleuther-admin [-d DIR] COMMAND\n"
         "\n"
         "Looks after a Sleuther game directory (the working directory, or DIR),\n"
         "under the same locks as the game, while visits play.\n"
         "\n"
         "Players:\n"
         "  players [--json]           every player: name, last visit, position, marks, teams\n"
         "  player NAME [--json]       one player in full, with the notes waiting\n"
         "  rename NAME --to NEW       a new name in players.dat, team slots and notes\n"
         "  reset NAME                 back to the Foyer with a clean notebook\n"
         "  play-again NAME            let NAME play again today\n"
         "  remove NAME [--remove-notes]\n"
         "                             remove NAME's record and open their team slots;\n"
         "                             notes to them are kept unless --remove-notes\n"
         "Teams (TEAM is a record number or a name):\n"
         "  teams [--json]             every team with its members\n"
         "  team-delete TEAM           delete a team; its members are teamless\n"
         "  team-rename TEAM --to NEW  give a team a new name\n"
         "  team-password TEAM [--password PW]\n"
         "                             a new password (drawn unless given), shown once\n"
         "Notes:\n"
         "  notes [--json]             every note: to, from, days, first line\n"
         "  note-delete NUMBER         delete the note in record NUMBER\n"
         "  notes-delete --to NAME | --from NAME\n"
         "                             delete every note to or from NAME (a removed\n"
         "                             player's too)\n"
         "The game:\n"
         "  mystery [--solution] [--json]\n"
         "                             the day, the last winner, the teams and the Hall\n"
         "                             of Fame; --solution adds the answer\n"
         "  new-season [--yes] [--keep-fame]\n"
         "                             empty the Hall of Fame and the last winner and\n"
         "                             start a new mystery; --keep-fame: the mystery only\n"
         "  who [--json]               the visits playing now\n"
         "  stats [--json]             visits and players per day, how visits end,\n"
         "                             days to a solution, from the visit log\n"
         "\n"
         "  -d, --dir DIR              work in the game directory DIR\n"
         "  --allow-shared-dir         let root use a game directory root owns that a\n"
         "                             group or others may write (refused without it)\n"
         "  --help                     show this text\n"
         "  --version                  show the version\n"
         "\n"
         "A name may be given in several words or quoted; letter case does not matter.\n"
         "A file held by a visit is waited for (the tool says so) for up to 10 seconds.\n";
}

int RunAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const Settings& settings) {
  Parsed p = Parse(args);
  // Help comes before the error test: `--help --bogus` still prints the text. With the two turned
  // round, the parse stops at the unknown option and the error is shown.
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
  Context c{p, out, err, settings, settings.patience, "", ""};
  const Command command = p.command->command;
  // Without a stream from the caller, notices of waiting go to `err`, which keeps them out of the
  // JSON or table on `out`.
  if (!c.patience.notices) c.patience.notices = &err;
  std::string problem;
  Operand operand = p.command->operand;
  if (operand == Operand::Name && !TypedWords(p.words, c.name, problem)) return Problem(err, problem);
  if (operand == Operand::Team && !TypedWords(p.words, c.name, problem)) {
    // TypedName speaks of a player, so its message is swapped by comparing the whole text. The
    // wording here and there must stay the same, or the team commands would ask for a player's
    // name.
    return Problem(err, problem == "a player's name is needed" ? "the team's number or name is needed" : problem);
  }
  if (!p.otherWords.empty() && !TypedWords(p.otherWords, c.other, problem)) {
    return Problem(err, problem == "a player's name is needed" ? "the new name is needed" : problem);
  }
  // From here on the working directory is the game directory; the calls below take no path and
  // rely on it.
  if (!p.directory.empty() && ::chdir(p.directory.c_str()) != 0) {
    return Problem(err, SafeText(p.directory) + ": " + std::strerror(errno));
  }
  if (!gamefiles::IsGameDirectory()) return Problem(err, SafeText(gamefiles::NotAGameDirectoryText()));
  // A refusal, such as for a directory others may write without --allow-shared-dir, ends the run
  // before any command has touched the game.
  gamefiles::Status owner = gamefiles::ActAsGameDirectoryOwner(p.allowSharedDir);
  if (!owner.ok()) return Problem(err, FailureText(owner, settings.patience));
  // Tested before the handler starts, so a refusal leaves the player's record, team slots and
  // notes as they were.
  if (command == Command::Rename || command == Command::Reset || command == Command::Remove) {
    std::string playing = PlayingNow(c.name);
    if (!playing.empty()) return Problem(err, playing);
  }

  switch (p.command->command) {
    case Command::Players:
      return c.Report(PrintPlayers(out, c.form(), Today(settings), c.patience));
    case Command::Player:
      return c.Report(PrintPlayer(out, c.form(), c.name, Today(settings), c.patience));
    case Command::Rename:
      return Rename(c);
    case Command::Reset:
      return Reset(c);
    case Command::PlayAgain:
      return PlayAgain(c);
    case Command::Remove:
      return Remove(c);
    case Command::Teams:
      return c.Report(PrintTeams(out, c.form(), c.patience));
    case Command::TeamDelete:
    case Command::TeamRename:
    case Command::TeamPassword:
      return TeamCommand(c);
    case Command::Notes:
      return c.Report(PrintNotes(out, c.form(), c.patience));
    case Command::NoteDelete:
    case Command::NotesDelete:
      return NotesDelete(c);
    case Command::Mystery:
      return c.Report(PrintMystery(out, c.form(), (p.options & kSolution) != 0, c.patience));
    case Command::NewSeason:
      return NewSeason(c);
    case Command::Who:
      return c.Report(PrintWho(out, c.form(), c.patience));
    case Command::Stats:
      return c.Report(PrintStats(out, c.form(), c.patience));
    case Command::None:
      break;
  }
  // No row of kCommands carries Command::None, so a parsed command does not get here; the return
  // gives the function a value on that path.
  return 2;
}

}  // namespace admin
