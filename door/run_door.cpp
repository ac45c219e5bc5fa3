// The start-up of the `sleuther` program: command line, drop file, the
// caller's line and the local console, DoorInit, the welcome screen, then
// the game.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "door/command_line.h"
#include "door/console.h"
#include "door/console_output.h"
#include "door/door.h"
#include "door/dropfile.h"
#include "door/line.h"
#include "door/rlogin_caller.h"
#include "door/signals.h"
#include "door/sysop_log.h"
#include "door/terminal_codes.h"

#ifndef SLEUTHER_VERSION
#define SLEUTHER_VERSION "unknown"
#endif

namespace door {

namespace {

constexpr int kConsoleWaitMs = 200;

bool SameFile(int a, int b) {
  struct stat sa {}, sb {};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void WriteFd(int fd, const std::string& text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    ssize_t n = write(fd, text.data() + pos, text.size() - pos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    pos += static_cast<std::size_t>(n);
  }
}

// A line for the sysop: into the --log file when there is one, else on
// standard error (which most hosts log), but never where standard error is
// the caller's line too.
// Standard error is written unless it is the caller's line too; in local
// mode (`local`) the terminal is the sysop's own.
void ToSysop(const std::string& text, const std::string& logPath, bool local = false) {
  std::string line = text;
  if (!logPath.empty()) {
    std::string error;
    if (AppendToSysopLog(logPath, text, SystemClock(), error)) return;
    line = "sleuther: cannot write to " + logPath + " (" + error + "): " + text;
  }
  if (local || !SameFile(1, 2)) WriteFd(2, "\n" + line + "\n\n");
}

// The sysop learns of a failed start from ToSysop and on the local
// console; never on standard output, which carries the caller.
void TellSysop(const std::string& text, int consoleFd, const std::string& logPath, bool local = false) {
  ToSysop(text, logPath, local);
  if (consoleFd >= 0) {
    // The sysop's terminal may not be reading: it gets a moment, no more.
    ConsoleOutput console(consoleFd);
    console.Write(std::string(codes::kClearScreen) + codes::kCursorHome + "\r\n" + text + "\r\n\r\n");
    console.Settle(kConsoleWaitMs);
  }
}

bool LocaleIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v && *v) {
      std::string s = v;
      for (char& c : s) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      return s.find("UTF-8") != std::string::npos || s.find("UTF8") != std::string::npos;
    }
  }
  return false;
}

[[noreturn]] void EndProcess(int status) {
  std::fflush(nullptr);
  _exit(status);
}

}  // namespace

int RunDoor(int argc, char** argv, const std::function<void(Door&, const CommandLine&)>& game,
            const std::function<std::string()>& refusal,
            const std::function<std::string(const CommandLine&)>& enter) {
  ParsedCommandLine parsed = ParseCommandLine(argc, argv);
  if (parsed.help) {
    std::fputs(UsageText().c_str(), stdout);
    return 0;
  }
  if (parsed.version) {
    std::printf("sleuther %s\n", SLEUTHER_VERSION);
    return 0;
  }
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "sleuther: %s\n\n%s", parsed.error.c_str(), UsageText().c_str());
    return 2;
  }
  const CommandLine& commandLine = parsed.options;
  InstallDoorSignals();

  int consoleFd = -1;
  if (!commandLine.console.empty()) {
    consoleFd = open(commandLine.console.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (consoleFd < 0) {
      ToSysop("sleuther: cannot open the console " + commandLine.console + ": " + std::strerror(errno),
              commandLine.sysopLog);
    }
  }

  CallerFacts facts;
  DropFile dropFile;
  if (!commandLine.dropFile.empty()) {
    DropFileResult r = ReadDropFile(commandLine.dropFile);
    if (!r.ok()) {
      TellSysop(r.message, consoleFd, commandLine.sysopLog);
      if (consoleFd >= 0) close(consoleFd);
      return 0;
    }
    dropFile = r.file;
    facts = dropFile.facts;
  }
  const std::string refused = refusal ? refusal() : std::string();
  if (!refused.empty()) {
    TellSysop(refused, consoleFd, commandLine.sysopLog, CallerLineName(commandLine, dropFile).empty());
    if (consoleFd >= 0) close(consoleFd);
    return 0;
  }

  bool utf8 = commandLine.utf8;
  if (commandLine.rlogin) {
    RloginCall call = AdmitRloginCall(commandLine.line);
    ToSysop(call.sysopLine, commandLine.sysopLog);
    if (!call.admission.admitted) {
      if (consoleFd >= 0) close(consoleFd);
      return 0;
    }
    facts = call.admission.facts;
    utf8 = utf8 || call.admission.utf8;
  }

  DoorIo io;
  io.endProcess = EndProcess;
  io.sysopLog = commandLine.sysopLog;
  std::string lineName = CallerLineName(commandLine, dropFile);
  bool call = !lineName.empty();
  if (call) {
    std::string error;
    LineOptions lineOptions;
    lineOptions.telnet = commandLine.telnet;
    lineOptions.utf8 = utf8;
    lineOptions.rlogin = commandLine.rlogin;
    io.line = OpenLine(lineName, lineOptions, error);
    if (!io.line) {
      TellSysop("ERROR: the caller's line " + lineName + " cannot be used: " + error, consoleFd,
                commandLine.sysopLog);
      if (consoleFd >= 0) close(consoleFd);
      return 0;
    }
  }

  if (enter) {
    std::string refused = enter(commandLine);
    if (!refused.empty()) {
      TellSysop(refused, consoleFd, commandLine.sysopLog);
      if (consoleFd >= 0) close(consoleFd);
      return 0;
    }
  }

  ConsoleOptions consoleOptions;
  consoleOptions.utf8 = LocaleIsUtf8();
  if (consoleFd >= 0) {
    consoleOptions.ownsFds = true;
    io.console = std::make_unique<Console>(consoleFd, consoleFd, consoleOptions);
  } else if (!call) {
    io.console = std::make_unique<Console>(0, 1, consoleOptions);  // local mode: this terminal
  }

  Door door(facts, std::move(io));
  door.ClearScreen();
  door.ShowFile("welcome", "c");
  game(door, commandLine);
  door.ExitDoor();
}

}  // namespace door
