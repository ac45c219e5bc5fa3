// The call watch: time limit, low-time warning, inactivity, carrier, the
// sysop's keys, the shell, and ExitDoor, the one way out.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "door/door_state.h"
#include "door/keys.h"
#include "door/signals.h"
#include "door/terminal_codes.h"
#include "door/terminal_modes.h"
#include "door/text.h"
#include "door/ticks.h"

namespace door {

namespace {
constexpr const char* kCrLf = "\r\n";
constexpr int kStatusRow = 25;
constexpr int kMinutesColumn = 72;
constexpr int kExceededColumn = 70;
constexpr int kScreenColumns = 80;
// Minutes the call clock can hold: it measures at most one day.
constexpr int32_t kLongestCallMinutes = 1440;
// The longest a key wait sleeps before it looks at everything again.
constexpr int kLongestWaitSeconds = 60;
}  // namespace

void Door::State::StartClock() {
  int32_t minutes = ParseNumber(Message(35));
  if (minutes > kLongestCallMinutes) minutes = kLongestCallMinutes;
  if (minutes < 0) minutes = 0;
  timeLimit = minutes * 60;
  clockStart = NowSeconds() - 1;
}

void Door::State::CallCheck(int mode) {
  if (mode == 0) {
    if (Setting(9) > 0) {
      int32_t remaining = Remaining(NowSeconds());
      if (Setting(17) == 1 && console) {  // without a local screen there is no status row
        std::string minutes = " " + std::to_string(remaining / 60 + 1) + Message(37);
        VideoPutText(minutes.substr(0, kScreenColumns - kMinutesColumn + 1), kStatusRow, kMinutesColumn);
      }
      if (remaining <= 0) TimeExpired();
      if (Setting(13) > 0 && Setting(13) > remaining && !lowTimeWarned) {
        RemoteBell();
        SendUnchecked(kCrLf + Message(29) + kCrLf);
        lowTimeWarned = true;
      }
    } else {
      VideoPutText(Message(25), kStatusRow, kMinutesColumn);
    }
  } else if (mode == 2) {
    if (Setting(17) != 1) return;
    ClearStatusArea();
    VideoPutText(Message(30), kStatusRow, 2);
    VideoPutText(localMode ? Message(36) : Message(32), kStatusRow, Setting(18));
    if (Setting(6) < 24) VideoPutText(Message(24), Setting(6) + 1, 1);
  }
}

void Door::State::TimeExpired() {
  VideoPutText(Message(18), Setting(6) + 1, kExceededColumn);
  RemoteBell();
  SendUnchecked(Message(19));
  EndFor("time limit");
  HangUp();
  ExitDoor();
}

int Door::State::MsUntilNextWatch(int32_t now, int32_t lastActivity, bool warned) {
  int32_t best = kLongestWaitSeconds;
  auto sooner = [&best](int32_t s) {
    if (s < best) best = s;
  };
  if (Setting(9) > 0) {
    int32_t r = Remaining(now);
    if (r > 0) {
      sooner(r % 60 + 1);  // the minutes on the status row change
      sooner(r);           // the time is up
      if (!lowTimeWarned && Setting(13) > 0 && r >= Setting(13)) sooner(r - Setting(13) + 1);
    }
  }
  int32_t idle = ClockSecondsSince(lastActivity, now);
  if (!warned) sooner(inactivityLimit - 30 - idle + 1);
  sooner(inactivityLimit - idle + 1);
  if (best < 1) best = 1;
  return MsUntilClockSecond(DoorMs(), now + best);
}

void Door::State::WaitForInput(int timeoutMs) {
  FlushLine();
  if (console) console->Pump();
  // The flush takes in what the caller typed meanwhile (to see an XOFF),
  // and may find the end of the input; neither is on the descriptor any
  // more, so the poll below would not wake for them. The last look at the
  // line is the one for typed bytes: whatever it takes in is reported.
  if (line && !localMode) {
    bool ended = line->CarrierLost();
    // The look for typed bytes may itself find the end of the input (the
    // caller hung up in between): then the line has no descriptor to wait
    // on, and the next check tells of the loss.
    if (line->CharWaiting() || ended || line->InputFd() < 0) return;
    // A held ESC is settled when the escape delay runs out.
    int escapeLeft = EscapeDelayLeftMs();
    if (escapeLeft == 0) return;
    if (escapeLeft > 0 && (timeoutMs < 0 || escapeLeft < timeoutMs)) timeoutMs = escapeLeft;
  }
  struct pollfd fds[4];
  std::size_t count = 0;
  int paused = (line && !localMode) ? line->InputPausedMs() : 0;
  if (paused > 0 && (timeoutMs < 0 || paused < timeoutMs)) timeoutMs = paused;
  if (line && !localMode && paused == 0 && line->InputFd() >= 0) fds[count++] = {line->InputFd(), POLLIN, 0};
  if (console && console->InputFd() >= 0) fds[count++] = {console->InputFd(), POLLIN, 0};
  // A console that has output waiting wakes the wait once it takes bytes.
  if (console && console->OutputFdToWaitOn() >= 0) fds[count++] = {console->OutputFdToWaitOn(), POLLOUT, 0};
  if (SignalWakeFd() >= 0) fds[count++] = {SignalWakeFd(), POLLIN, 0};
  clock->Poll(fds, count, timeoutMs);
}

void Door::State::AwaitInput() {
  for (;;) {
    bool pending = false;
    int32_t lastActivity = NowSeconds();
    bool warned = false;
    bool restart = false;
    while (!pending) {
      int32_t now = NowSeconds();
      CallCheck(0);
      pending = InputPending();
      if (Setting(15) == 1) {  // a chat or the shell has just ended
        Setting(15) = 0;
        restart = true;
        break;
      }
      int32_t idle = ClockSecondsSince(lastActivity, now);
      if (idle > inactivityLimit - 30 && !warned) {
        RemoteBell();
        RemoteBell();
        PrintText(Message(7) + kCrLf);
        warned = true;
      }
      if (idle > inactivityLimit) {
        PrintText(Message(8) + kCrLf);
        EndFor("inactivity");
        WaitTicks(54);
        HangUp();
        ExitDoor();
      }
      if (!pending) WaitForInput(MsUntilNextWatch(now, lastActivity, warned));
    }
    if (!restart) return;
  }
}

void Door::State::SysopPoll() {
  bool lost = false;
  if (!localMode && Setting(7) == 1 && line) lost = line->CarrierLost();
  switch (TakeDoorSignal()) {
    case DoorSignal::HangUp:
      EndFor("hang-up");
      if (localMode) ExitDoor();  // the sysop's own terminal has gone
      lost = true;
      break;
    case DoorSignal::Terminate:
      EndFor("terminated");
      ExitDoor();
    case DoorSignal::None:
      break;
  }
  if (console && !inShell) {
    ReceiveLocal();
    bool timeChanged = false;
    while (console && console->HasKey() && console->PeekKey().alt) {
      timeChanged |= HandleSysopKey(console->TakeKey().scan);
    }
    // The time keys take effect at once, even while the door waits for the
    // caller: the status row, the low-time warning, the end of the time.
    if (timeChanged) CallCheck(0);
  }
  if (lost) CarrierLost();
}

bool Door::State::HandleSysopKey(int scanCode) {
  switch (scanCode) {
    case scan::kAltR:
    case scan::kAltX:
      if (Setting(12) == 1) {
        EndFor("sysop");
        ExitDoor();
      }
      break;
    case scan::kAltH:
      EndFor("sysop");
      HangUp();
      ExitDoor();
    case scan::kAltJ:
      SysopShell();
      break;
    // A minute less or more moves the limit rather than the clock's start:
    // a start moved past now would read as a call begun before midnight.
    case scan::kAltMinus:
      if (Setting(14) == 1 && Setting(9) != 0) {
        timeLimit -= 60;
        return true;
      }
      break;
    case scan::kAltEquals:
      if (Setting(14) == 1 && Setting(9) != 0) {
        timeLimit += 60;
        lowTimeWarned = false;
        return true;
      }
      break;
    case scan::kAltC:
      if (Setting(16) == 0) SysopChat();
      break;
    default:
      break;  // any other ALT key is dropped
  }
  return false;
}

void Door::State::CarrierLost() {
  EndFor("hang-up");
  StatusLine(Message(15));
  WaitTicks(Setting(4));
  ExitDoor();
}

void Door::State::HangUp() {
  StatusLine(Message(14));
  if (line && !localMode) line->SetDtr(false);
  WaitTicks(Setting(1));
  if (line && !localMode) line->SetDtr(true);
}

void Door::State::WaitTicks(int n) {
  FlushLine();
  int64_t wanted = n < 0 ? -static_cast<int64_t>(n) : n;
  int64_t start = TicksAt(DoorMs());
  for (;;) {
    int64_t now = DoorMs();
    int64_t passed = TicksAt(now) - start;
    if (passed >= wanted) return;
    clock->Poll(nullptr, 0, MsUntilTicks(now, wanted - passed));
  }
}

void Door::State::SysopShell() {
  if (!console) return;
  inShell = true;
  PrintText(std::string(kCrLf) + Message(26) + kCrLf);
  console->Clear();
  LocalWrite(std::string(kCrLf) + Message(27));
  FlushLine();
  console->RunShell(Setting(11));
  if (console->Gone()) ReceiveLocal();
  Setting(15) = 1;
  CallCheck(2);
  PrintText(std::string(kCrLf) + Message(28) + kCrLf + kCrLf);
  BackFromSysop();
  inShell = false;
}

// Chat and the shell's return leave bold colours behind, and the screens
// after them send colours only; the console may still show the shell's lines.
void Door::State::BackFromSysop() {
  if (ansiMode > 0) PrintText(codes::kResetAttributes);
  if (console) console->RedrawWhole();
}

void Door::State::ExitDoor() {
  if (!exiting) {
    exiting = true;
    StatusLine(Message(17));
    if (ansiMode > 0) {
      std::string reset = std::string(kCrLf) + " " + codes::kResetAttributes + kCrLf;
      if (line && !localMode) line->Send(reset);
      LocalWrite(reset);
    }
    std::vector<std::function<void()>> hooks;
    hooks.swap(exitHooks);
    for (auto& hook : hooks) hook();
  }
  if (line) line->Close();
  if (console) console->Restore();
  RestoreAllTerminals();
  std::fflush(nullptr);
  if (endProcess) endProcess(0);
  _exit(0);
}

}  // namespace door
