/*
 * Settles whatever can be refused with a plain message first: the arguments, the directory's
 * owner, setup.dat and the terminal's size. Only then does the form take the terminal over and
 * edit one SetupSettings in memory. A form ended by saving leads on to the configuration file and
 * the new-mystery question; the other ends write nothing. Once the terminal object exists, each
 * way out goes through Leave, which must come before a message on standard error and before
 * restart replaces the process.
 */
#include "setup/program.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "gamefiles/child_program.h"
#include "gamefiles/game_directory.h"
#include "setup/keys.h"
#include "setup/posix_terminal.h"
#include "setup/screen_writer.h"
#include "setup/settings.h"
#include "setup/setup_session.h"

#ifndef SLEUTHER_VERSION
// A build that names no version still compiles. A value given has to be a string, as printf prints
// it through %s.
#define SLEUTHER_VERSION "unknown"
#endif

namespace setup {

namespace {

// The size of ScreenGrid, so the whole form fits or the program refuses to start.
constexpr int kFormColumns = 80;
constexpr int kFormRows = 24;

// The caller picks the stream: standard output when help was asked for, standard error after a
// wrong argument.
void Usage(std::FILE* out) {
  std::fputs(
      "Usage: sleuinst\n"
      "\n"
      "The sysop's set-up form for Sleuther. Run it in the game directory on a\n"
      "terminal of at least 80 x 24. It starts from the four lines of setup.dat,\n"
      "shows them in a form and writes sleuther.cfg, which the game reads.\n"
      "\n"
      "Keys:\n"
      "  B, C  edit the sysop's first or last name (Enter alone keeps the old one)\n"
      "  G     edit the time limit per caller in minutes: 10 to 90, else 60\n"
      "  A, D, F  reserved fields: whatever is typed is thrown away\n"
      "  Q     write sleuther.cfg, then offer a new mystery (Y runs sleuther-restart)\n"
      "  X     leave without writing anything\n"
      "\n"
      "  --allow-shared-dir\n"
      "             let root use a game directory root owns that a group or others\n"
      "             may write (refused without it)\n"
      "  --help     show this text and end\n"
      "  --version  show the version and end\n",
      out);
}

// A string_view need not end in a zero byte, so both texts are printed by their length, which %.*s
// takes as an int. The result is the exit status, so callers can report and return in one
// statement.
int Fail(std::string_view what, std::string_view reason) {
  std::fprintf(stderr, "sleuinst: %.*s: %.*s\n", static_cast<int>(what.size()), what.data(),
               static_cast<int>(reason.size()), reason.data());
  return 1;
}

// Ends the run on the terminal: the closing screen, the terminal's own
// modes, and a stop signal, if one came, allowed to do what it does.
void Leave(PosixTerminal& terminal, ScreenWriter& screen) {
  // Drawn before Restore, which sends what is still pending and then gives up the form's modes.
  ClosingScreen(screen);
  terminal.Restore();
  // Does not return after a signal, so neither a failure message nor the hand-over to restart
  // follows Leave then.
  if (terminal.CaughtSignal() != 0) DieOfSignal(terminal.CaughtSignal());
}

// On success the process becomes restart and never comes back, so whatever this returns is a
// failure status.
int HandOverToRestart(bool allowShared) {
  std::string program = gamefiles::FindRestartProgram();
  if (program.empty()) {
    return Fail("sleuther-restart", "no new-mystery program in this directory or beside sleuinst");
  }
  // The broken-pipe signal is ignored while the form runs; restart gets the
  // usual handling.
  std::signal(SIGPIPE, SIG_DFL);
  // restart starts with its own command line and knows nothing of this one, so the option is
  // passed on when it was given.
  gamefiles::ExecInPlace(program, allowShared ? std::vector<std::string>{gamefiles::kAllowSharedDirOption}
                                             : std::vector<std::string>{});
  // Only a failed exec gets this far.
  return Fail(program, std::strerror(errno));
}

}  // namespace

int RunSetupProgram(int argc, char** argv) {
  bool allowShared = false;
  // Arguments count from left to right and the first one that ends the run wins: "--version --bad"
  // prints the version and returns 0, "--bad --version" returns 2.
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("sleuinst (Sleuther) %s\n", SLEUTHER_VERSION);
      return 0;
    }
    if (arg == gamefiles::kAllowSharedDirOption) {
      allowShared = true;
      continue;
    }
    std::fprintf(stderr, "sleuinst: unknown argument %s\n", argv[i]);
    Usage(stderr);
    return 2;
  }

  // Run by root in the BBS user's directory, the configuration it writes
  // (and the new mystery it hands over to) must stay that user's.
  gamefiles::Status status = gamefiles::ActAsGameDirectoryOwner(allowShared);
  if (!status.ok()) return Fail(status.file, status.reason);
  SetupSettings settings;
  status = ReadSetupFile(settings);
  if (!status.ok()) return Fail(status.file, status.reason);

  std::string unsuitable = PosixTerminal::Unsuitable(kFormColumns, kFormRows);
  if (!unsuitable.empty()) {
    std::fprintf(stderr, "sleuinst: %s\n", unsuitable.c_str());
    return 1;
  }

  // keys and screen keep references to the terminal, so it is declared first and destroyed last.
  PosixTerminal terminal(LocaleIsUtf8());
  KeyReader keys(terminal);
  ScreenWriter screen(terminal);

  FormEnd end = RunForm(keys, screen, settings);
  // X is a normal end with status 0; input that ended before a choice gives 1.
  if (end != FormEnd::Save) {
    Leave(terminal, screen);
    return end == FormEnd::Abandon ? 0 : 1;
  }

  status = WriteConfigFile(settings);
  if (!status.ok()) {
    Leave(terminal, screen);
    return Fail(status.file, status.reason);
  }

  NewGameAnswer answer = AskForNewGame(keys, screen);
  Leave(terminal, screen);
  // Input that ends at the question gives 1 although the configuration file is already written by
  // then.
  if (answer == NewGameAnswer::Yes) return HandOverToRestart(allowShared);
  return answer == NewGameAnswer::No ? 0 : 1;
}

}  // namespace setup
