// DoorInit, the door operations the game calls, and terminal output.
#include "door/door.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "door/door_state.h"
#include "door/file_names.h"
#include "door/sysop_log.h"
#include "door/terminal_codes.h"
#include "door/text.h"

namespace door {

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr char kFormFeed = '\f';
constexpr char kBell = '\a';
constexpr int kStatusRow = 25;
constexpr int kScreenColumns = 80;
// A list's block: big enough that a line's speed is reached with one write
// and one look at the input per block, small enough that a sysop key or a
// hang-up acts at once.
constexpr std::size_t kListBlockBytes = 4096;
}  // namespace

// The order matters: the colours are built into the messages, the tables supply the settings and
// caller facts read further down, and the clock must be set before anything asks the time.
Door::Door(const CallerFacts& facts, DoorIo io) : state_(std::make_unique<State>()) {
  State& s = *state_;
  // The graphics text decides the colour table: "1" sorts after "0" as text.
  s.colours = facts.graphics > std::string("0") ? ColourCodes::Ansi() : ColourCodes::Plain();
  s.tables = BuildDoorTables(facts, s.colours);
  s.line = std::move(io.line);
  s.console = std::move(io.console);
  s.clock = io.clock ? io.clock : &SystemClock();
  s.endProcess = std::move(io.endProcess);
  s.sysopLog = std::move(io.sysopLog);
  if (s.line) s.line->SetClock(*s.clock);

  s.inactivityLimit = s.Setting(3);
  s.port = ParseNumber(s.Message(33));
  s.StartClock();
  s.ansiMode = ParseNumber(s.Message(34));
  // The command line, not the drop file's port, says where the caller is.
  s.localMode = !s.line;
  s.CallCheck(2);
  s.SysopPoll();
  s.PrintText(std::string(1, kFormFeed));
  s.FlushLine();
}

// Either pointer may be null, the line in local mode and the console when there is no local
// screen.
Door::~Door() {
  if (state_->line) state_->line->Close();
  if (state_->console) state_->console->Restore();
}

void Door::PrintText(std::string_view text) {
  State::FlushOnReturn f{*state_};
  state_->PrintText(text);
}
void Door::PrintLine(std::string_view text) {
  State::FlushOnReturn f{*state_};
  // The line and its end as one text, built in a string kept for the
  // purpose: a list line then costs no allocation.
  std::string line;
  line.swap(state_->lineText);
  line.assign(text);
  line += kCrLf;
  state_->PrintText(line);
  line.swap(state_->lineText);
}
void Door::NewLines(int count) {
  State::FlushOnReturn f{*state_};
  for (int i = 0; i < count; ++i) state_->PrintText(kCrLf);
}
void Door::ClearScreen() {
  State::FlushOnReturn f{*state_};
  state_->PrintText(std::string(1, kFormFeed));
  state_->CallCheck(2);
}
void Door::StatusLine(std::string_view text) { state_->StatusLine(text); }
void Door::BeginList() {
  if (state_->listDepth++ == 0) state_->listBytes = 0;
}
void Door::EndList() {
  if (state_->listDepth > 0 && --state_->listDepth == 0) state_->FlushLine();
}
std::string Door::ShowFile(std::string_view baseName, std::string_view allowedKeys) {
  State::FlushOnReturn f{*state_};
  return state_->ShowFile(baseName, allowedKeys);
}
void Door::PageFile(std::string_view fileName) {
  State::FlushOnReturn f{*state_};
  state_->PageFile(fileName);
}

std::string Door::InputLine(std::string_view prompt, std::string_view field, int maxLength) {
  State::FlushOnReturn f{*state_};
  return state_->InputLine(prompt, field, maxLength, false);
}
std::string Door::InputSecret(std::string_view prompt, std::string_view field, int maxLength) {
  State::FlushOnReturn f{*state_};
  return state_->InputLine(prompt, field, maxLength, true);
}
std::string Door::AskKey(std::string_view prompt, std::string_view allowedKeys) {
  State::FlushOnReturn f{*state_};
  return state_->AskKey(prompt, allowedKeys);
}
std::string Door::WaitKey() {
  State::FlushOnReturn f{*state_};
  return state_->WaitKey();
}
bool Door::InputPending() {
  State::FlushOnReturn f{*state_};
  return state_->InputPending();
}
std::string Door::PollKey() {
  State::FlushOnReturn f{*state_};
  return state_->PollKey();
}

// A minute just begun counts as whole: 10799 seconds left give 10799 / 60 + 1 = 180, which matches
// SetTimeLimit(180) at the start of a call.
int Door::MinutesLeft() {
  // Corrected for midnight like the call check, so both always agree.
  int32_t minutes = state_->Remaining(state_->NowSeconds()) / 60 + 1;
  // The result is held to the range of a signed 16-bit number.
  if (minutes > 32767) minutes = 32767;
  if (minutes < -32768) minutes = -32768;
  return minutes;
}

// The limit counts from the start of the call, not from now: SetTimeLimit(30) ten minutes in
// leaves 1799 - 600 = 1199 seconds, which MinutesLeft gives as 20.
void Door::SetTimeLimit(int minutes) {
  if (minutes > 1440) minutes = 1440;
  if (minutes < 0) minutes = 0;
  State::FlushOnReturn f{*state_};
  // The second taken off balances the + 1 in MinutesLeft. A limit of 0 becomes -1, so Remaining is
  // negative from the start.
  state_->timeLimit = minutes * 60 - 1;
  state_->CallCheck(0);
}

void Door::ExitDoor() { state_->ExitDoor(); }
void Door::SetEnding(std::string_view why) { state_->EndFor(why); }
const std::string& Door::Ending() const { return state_->ending; }
void Door::OnExit(std::function<void()> hook) { state_->exitHooks.push_back(std::move(hook)); }

void Door::ReportToSysop(std::string_view text) { state_->ReportToSysop(text); }

// The status row comes first, then the log file. A written log entry ends the report; a failed one
// puts its cause in front of the text, which then goes on to standard error.
void Door::State::ReportToSysop(std::string_view text) {
  StatusLine(text);
  std::string report(text);
  // Where the host shows standard error to the caller, the sysop names a
  // log file instead; should it fail, standard error is the last resort.
  if (!sysopLog.empty()) {
    std::string error;
    if (AppendToSysopLog(sysopLog, text, *clock, error)) return;
    report = "sleuther: cannot write to " + sysopLog + " (" + error + "): " + report;
  }
  // Standard error is the host's log, unless it is the caller's line too.
  bool stderrIsCaller = false;
  if (line && !isatty(2)) {
    struct stat a {}, b {};
    // Equal device and inode numbers mean that standard output and standard error lead to the same
    // socket, pipe or file. If fstat fails, standard error counts as separate and is written to.
    stderrIsCaller = fstat(1, &a) == 0 && fstat(2, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  }
  if (!stderrIsCaller) {
    report += '\n';
    ssize_t ignored = write(2, report.data(), report.size());
    (void)ignored;
  }
}

const ColourCodes& Door::Colours() const { return state_->colours; }
bool Door::AnsiMode() const { return state_->ansiMode > 0; }
bool Door::LocalMode() const { return state_->localMode; }
const std::string& Door::CallerName() const { return state_->Message(30); }
// The result is a reference, so an index outside 1 to 37 needs an empty string that outlives the
// call. State::Message itself indexes without a check.
const std::string& Door::Message(int n) const {
  static const std::string kNone;
  return (n >= 1 && n <= 37) ? state_->Message(n) : kNone;
}
int16_t Door::Setting(int n) const {
  return (n >= 1 && n <= 18) ? state_->tables.settings[static_cast<std::size_t>(n)] : 0;
}
Clock& Door::clock() { return *state_->clock; }

// ---- terminal output -------------------------------------------------------

int32_t Door::State::Remaining(int32_t now) const {
  int32_t elapsed = now - clockStart;
  // A negative difference means midnight has passed since the start. In a day of 86400 seconds, a
  // call begun at 86300 and looked at when the clock reads 100 gives -86200 + 86400 = 200 seconds.
  if (elapsed < 0) elapsed += kClockSecondsPerDay;
  return timeLimit - elapsed;
}

void Door::State::PrintText(std::string_view text) {
  CallCheck(0);
  SendToCaller(text);
  LocalWrite(text);
  if (listDepth > 0) {
    listBytes += text.size();
    if (listBytes >= kListBlockBytes) ListBlockDone();
  }
}

void Door::State::ListBlockDone() {
  listBytes = 0;
  FlushLine();
  SysopPoll();
  // Typed bytes that wait keep CarrierLost from telling of the hang-up
  // until they are read, and a list reads none.
  if (!localMode && Setting(7) == 1 && line && line->OutputGone()) CarrierLost();
}

// Terminals on Linux and elsewhere ignore a form feed, so an ANSI caller
// gets the ANSI erase and cursor home after each one; the local console
// clears itself on the form feed alone.
void Door::State::SendToCaller(std::string_view text) {
  if (!line || localMode) return;
  // Text without a form feed, and any text for a caller without ANSI, goes out unchanged and
  // uncopied.
  if (ansiMode <= 0 || text.find(kFormFeed) == std::string_view::npos) {
    line->Send(text);
    return;
  }
  std::string out;
  out.reserve(text.size() + 8);
  for (char c : text) {
    out += c;
    if (c == kFormFeed) out += std::string(codes::kClearScreen) + codes::kCursorHome;
  }
  line->Send(out);
}

// Splits the text at form feeds, so "a\fb" echoes a, clears the screen, runs the check and echoes
// b.
void Door::State::LocalWrite(std::string_view text) {
  if (!console) return;
  std::size_t start = 0;
  // The start may equal the size when the text is empty or ends in a form feed; substr then gives
  // an empty piece and the loop leaves at the break.
  while (start <= text.size()) {
    std::size_t ff = text.find(kFormFeed, start);
    std::string_view piece = text.substr(start, ff == std::string_view::npos ? std::string_view::npos : ff - start);
    if (!piece.empty()) console->Echo(piece);
    if (ff == std::string_view::npos) break;
    console->Clear();
    CallCheck(2);
    // The check can run much other door code, so the console is tested again before the next piece
    // uses it.
    if (!console) return;
    start = ff + 1;
  }
}

// This leaves out the CallCheck(0) of PrintText. With a console, a form feed in the text still
// leads to CallCheck(2) through LocalWrite.
void Door::State::SendUnchecked(std::string_view text) {
  SendToCaller(text);
  LocalWrite(text);
}

void Door::State::RemoteBell() {
  if (line && !localMode) line->Send(std::string(1, kBell));
}

// Only ever to erase typed text. The local echo erases on the backspace
// alone; the caller's terminal needs the blank (kEraseLeft).
void Door::State::SendBackspaces(int n) {
  CallCheck(0);
  std::string erase, local;
  for (int i = 0; i < n; ++i) {
    erase += codes::kEraseLeft;
    local += '\b';
  }
  if (erase.empty()) return;
  SendToCaller(erase);
  LocalWrite(local);
}

void Door::State::StatusLine(std::string_view text) {
  if (!console) return;
  // Blanking the whole row first keeps the ends of a longer earlier text from showing beside the
  // new one.
  VideoPutText(std::string(kScreenColumns, ' '), kStatusRow, 1);
  int length = static_cast<int>(text.size());
  // Columns count from 1: a text of 20 characters starts at (80 - 20) / 2 = 30.
  int column = (kScreenColumns - length) / 2;
  if (column < 1) column = 1;  // a text longer than 78 starts at the left edge
  VideoPutText(text.substr(0, kScreenColumns), kStatusRow, column);
}

void Door::State::ClearStatusArea() {
  if (Setting(17) != 1 || !console) return;
  // With a text window of 24 rows this clears row 25 alone; with one of 20 rows it clears 21 to
  // 25.
  for (int row = WindowRows() + 1; row <= kStatusRow; ++row)
    VideoPutAttrText(std::string(kScreenColumns, ' '), row, 1, Setting(8));
}

void Door::State::VideoPutText(std::string_view text, int row, int column) {
  if (console) console->PutText(row, column, text);
}

void Door::State::VideoPutAttrText(std::string_view text, int row, int column, int attribute) {
  if (console) console->PutAttrText(row, column, text, attribute);
}

void Door::State::FileMissing() {
  PrintText(Message(16) + kCrLf);
  // The wait gives the caller time to read the message before the game draws over it.
  WaitTicks(Setting(5));
}

// The file must also open for reading; a name that is found but cannot be opened counts as absent.
bool Door::State::FileExists(const std::string& name) {
  std::string found = FindCaseBlind(name);
  if (found.empty()) return false;
  FILE* f = std::fopen(found.c_str(), "rb");
  if (!f) return false;
  std::fclose(f);
  return true;
}

}  // namespace door
