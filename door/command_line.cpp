/*
 * Turns the program's arguments into a ParsedCommandLine and names the line on which the caller is
 * to be found. ParseCommandLine walks argv once from left to right, stops at the first bad
 * argument, and only after the walk checks the options that exclude or need one another. Problems
 * come back as text in the error field, with nothing printed here. CallerLineName works from such
 * parsed options together with a drop file, so the drop file has to be read between the two calls.
 */
#include "door/command_line.h"

#include <sys/stat.h>

#include <string>
#include <string_view>

namespace door {

// Nothing ties this text to the option names tested in ParseCommandLine, so a new or renamed
// option has to be changed in both places.
std::string UsageText() {
  return "Usage: sleuther [options] [DROPFILE]\n"
         "       sleuther --rlogin [options]\n"
         "\n"
         "Without a drop file the game runs locally on this terminal. With one, the\n"
         "caller is on standard input and output unless --line says otherwise.\n"
         "\n"
         "  --line DEVICE    the caller's line: a serial device (DCD is the carrier),\n"
         "                   the slave side of a pseudo-terminal, fd:N for an inherited\n"
         "                   connected descriptor, or stdio\n"
         "  --console DEVICE the sysop's terminal, to watch the call and use the sysop keys\n"
         "  --telnet         the caller's line still carries the telnet protocol\n"
         "  --utf8           the caller's terminal speaks UTF-8 rather than code page 437\n"
         "  --rlogin         a door game server's call: the caller comes from another\n"
         "                   board over RLogin (on standard input, usually a socket,\n"
         "                   or the --line), without a drop file; the board must be\n"
         "                   listed in rlogin-peers in the game directory\n"
         "  --directory DIR  the game directory (default: the working directory), for\n"
         "                   inetd and xinetd, which start programs in /\n"
         "  --check          check the drop file and the game directory, then end\n"
         "                   (with --rlogin: the peers file instead of a drop file)\n"
         "  --hold-lock SECONDS\n"
         "                   with --check: hold the probe lock that long, for a --check\n"
         "                   on another machine sharing the game directory\n"
         "  --bulletins DIR  write the Hall of Fame bulletins into DIR after a win\n"
         "  --log FILE       append the sysop's messages to FILE, time-stamped, instead\n"
         "                   of standard error (where a host shows that to the caller)\n"
         "  --restart PROGRAM\n"
         "                   the new-mystery program to run after a win (default: a\n"
         "                   restart program in the game directory that only root or\n"
         "                   this user can write, else sleuther-restart beside sleuther)\n"
         "  --allow-shared-dir\n"
         "                   let root use a game directory root owns that a group or\n"
         "                   others may write (refused without it)\n"
         "  --help           show this text\n"
         "  --version        show the version\n"
         "\n"
         "Run it in the game directory. Run by root in a directory another user owns,\n"
         "it acts as that user before it opens any file there.\n"
         "\n"
         "Sysop keys on the local console (Esc and the key, or ALT as a UTF-8\n"
         "terminal sends it): ALT-C chat, ALT-J shell, ALT-H hang up, ALT-R or ALT-X\n"
         "return to the BBS, ALT-minus and ALT-equals one minute less or more, at\n"
         "once. DEL is Backspace; the cursor keys move at the menu.\n";
}

namespace {

constexpr int kMaxHoldSeconds = 86400;

// 1 to a day's seconds; 0 for anything else.
int HoldSeconds(const std::string& text) {
  // At most five digits reach std::stoi, so it can neither throw nor overflow: "99999" converts
  // and then fails the range check, while "-5", "1.5" and "086400" already end here.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  int seconds = std::stoi(text);
  return seconds >= 1 && seconds <= kMaxHoldSeconds ? seconds : 0;
}

bool IsOpenSocket(long fd) {
  // The upper bound keeps the narrowing to int lossless, and fstat fails for a number that is not
  // an open descriptor.
  if (fd <= 0 || fd > 65535) return false;
  struct stat st {};
  return fstat(static_cast<int>(fd), &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace

std::string CallerLineName(const CommandLine& commandLine, const DropFile& dropFile) {
  if (!commandLine.line.empty()) return commandLine.line;
  // This comes before the drop file test because an RLogin call has no drop file and would
  // otherwise be taken for a local game.
  if (commandLine.rlogin) return "stdio";
  if (commandLine.dropFile.empty()) return "";
  // Hosts write a handle of -1 or 0, or one of their own, for a door they
  // run on a pseudo-terminal: then the caller is on standard I/O.
  if (dropFile.type == DropFileType::Door32 && dropFile.commType == 2 && IsOpenSocket(dropFile.commHandle))
    return "fd:" + std::to_string(dropFile.commHandle);
  // Also reached for a DOOR32 handle that is not an open socket: handle 7 gives "fd:7" only if
  // descriptor 7 is a socket in this process.
  return "stdio";
}

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  ParsedCommandLine p;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Matches both "--line X" and "--line=X". True means that the argument was this option, even
    // when its value is missing, so a branch that tests the value has to look at p.error first. It
    // captures i by reference and moves the loop past a value it takes.
    auto value = [&](std::string_view name, std::string& into) -> bool {
      if (arg == name) {
        if (i + 1 >= argc) {
          p.error = std::string(name) + " needs a value";
          return true;
        }
        into = argv[++i];
        return true;
      }
      // The length test makes arg[name.size()] valid, and the '=' keeps a longer name such as
      // "--lines" from matching "--line". "--line=" stores an empty value, which CallerLineName
      // treats as no --line.
      if (arg.size() > name.size() && arg.substr(0, name.size()) == name && arg[name.size()] == '=') {
        into = std::string(arg.substr(name.size() + 1));
        return true;
      }
      return false;
    };
    if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "--help" || arg == "-h") {
        // Help and version only set flags; the walk goes on, so a later bad argument can still set
        // an error beside them.
        p.help = true;
      } else if (arg == "--version") {
        p.version = true;
      } else if (arg == "--telnet") {
        p.options.telnet = true;
      } else if (arg == "--utf8") {
        p.options.utf8 = true;
      } else if (arg == "--rlogin") {
        p.options.rlogin = true;
      } else if (arg == "--check") {
        p.options.check = true;
      } else if (arg == "--allow-shared-dir") {
        p.options.allowSharedDir = true;
      } else if (value("--restart", p.options.restartProgram)) {
        if (p.error.empty() && p.options.restartProgram.empty()) p.error = "--restart needs a program";
      } else if (value("--directory", p.options.directory)) {
        if (p.error.empty() && p.options.directory.empty()) p.error = "--directory needs a directory";
      } else if (value("--line", p.options.line) || value("--console", p.options.console) ||
                 value("--bulletins", p.options.bulletinsDir)) {
      } else if (value("--log", p.options.sysopLog)) {
        if (p.error.empty() && p.options.sysopLog.empty()) p.error = "--log needs a file";
      } else if (std::string seconds; value("--hold-lock", seconds)) {
        // Zero stands for a refused value: "90" gives 90, while "0" and "86401" give 0 and the
        // error below.
        if (p.error.empty()) p.options.holdLockSeconds = HoldSeconds(seconds);
        if (p.error.empty() && p.options.holdLockSeconds == 0) {
          p.error = "--hold-lock needs a whole number of seconds from 1 to " + std::to_string(kMaxHoldSeconds);
        }
      } else {
        p.error = "unknown option " + std::string(arg);
      }
      if (!p.error.empty()) return p;
      continue;
    }
    if (!p.options.dropFile.empty()) {
      p.error = "more than one drop file given (" + p.options.dropFile + ", " + std::string(arg) + ")";
      return p;
    }
    p.options.dropFile = std::string(arg);
  }
  // Checked after the walk, so the order of the options does not matter. When this rule and one of
  // the next two both fail, the later message replaces this one.
  if (p.options.holdLockSeconds > 0 && !p.options.check) p.error = "--hold-lock goes with --check";
  if (p.options.rlogin && !p.options.dropFile.empty()) {
    p.error = "--rlogin takes no drop file: the handshake says who the caller is";
  } else if (p.options.rlogin && p.options.telnet) {
    p.error = "--rlogin and --telnet are two protocols; a line carries one";
  }
  return p;
}

}  // namespace door
