// The door's state for one call and the routines behind the door
// operations, shared by the files that implement them (output, input, call
// watch, display files, chat and shell).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/clock.h"
#include "door/ticks.h"
#include "door/console.h"
#include "door/door.h"
#include "door/keys.h"
#include "door/line.h"

namespace door {

struct Door::State {
  DoorTables tables;
  ColourCodes colours;
  std::unique_ptr<Line> line;
  std::unique_ptr<Console> console;
  Clock* clock = nullptr;
  std::function<void(int)> endProcess;
  std::string sysopLog;  // --log FILE; empty: standard error

  int32_t port = 0;
  bool localMode = true;
  int32_t ansiMode = 0;
  int32_t timeLimit = 0;   // clock seconds from clockStart
  int32_t clockStart = 0;  // clock seconds
  int64_t doorClockStartMs = -1, monotonicStartMs = 0;  // see DoorMs
  bool lowTimeWarned = false;
  int inactivityLimit = 120;
  bool inShell = false;
  bool exiting = false;
  std::vector<std::function<void()>> exitHooks;
  std::string ending;  // why the visit ends, the first reason given
  void EndFor(std::string_view why) {
    if (ending.empty()) ending = why;
  }
  // The caller's bytes decoded into keys. An ESC or an unfinished sequence
  // is held until its next byte or the escape delay, counted on the door's
  // clock from the last byte taken (DoorMs).
  KeyDecoder callerDecoder{Keyboard::Caller};
  std::deque<LocalKey> callerKeys;
  int64_t callerHeldSinceMs = 0;
  // Open lists (BeginList) and the bytes printed since a list last looked
  // at the line.
  int listDepth = 0;
  std::size_t listBytes = 0;
  std::string lineText;  // PrintLine's text and line end, its room kept

  // Sends what the line has gathered; the door operations do it on their
  // way out (inside a list only once a block is full), and every wait does
  // it first.
  void FlushLine() {
    if (line) line->Flush();
  }
  struct FlushOnReturn {
    State& s;
    ~FlushOnReturn() {
      if (s.listDepth == 0) s.FlushLine();
    }
  };

  int16_t& Setting(int n) { return tables.settings[static_cast<std::size_t>(n)]; }
  const std::string& Message(int n) const { return tables.messages[static_cast<std::size_t>(n)]; }
  // The door's clock, in milliseconds: the local time of day when it was
  // first read, then moved on by the monotonic clock only, so that a
  // daylight-saving change or a step of the wall clock neither ends a call
  // nor changes anyone's minutes. A call that passes midnight simply goes
  // on counting.
  int64_t DoorMs() {
    int64_t monotonic = clock->MonotonicMs();
    if (doorClockStartMs < 0) {
      doorClockStartMs = MsSinceMidnight(clock->Now());
      monotonicStartMs = monotonic;
    }
    return doorClockStartMs + (monotonic - monotonicStartMs);
  }
  int32_t NowSeconds() { return ClockSecondsAt(DoorMs()); }
  int32_t Remaining(int32_t now) const;
  int WindowRows() { return Setting(6) >= 1 && Setting(6) < 25 ? Setting(6) : 24; }

  // Output (terminal output).
  void PrintText(std::string_view text);
  // Inside a list: the block out, then the look at the line and the
  // sysop's keys that ends the call if the caller has gone.
  void ListBlockDone();
  void LocalWrite(std::string_view text);
  void SendUnchecked(std::string_view text);
  void SendToCaller(std::string_view text);
  void RemoteBell();
  void SendBackspaces(int n);
  void StatusLine(std::string_view text);
  void ClearStatusArea();
  void VideoPutText(std::string_view text, int row, int column);
  void VideoPutAttrText(std::string_view text, int row, int column, int attribute);
  void FileMissing();
  bool FileExists(const std::string& name);
  // The sysop's status row and standard error (unless that is the line).
  void ReportToSysop(std::string_view text);
  std::string ShowFile(std::string_view baseName, std::string_view allowedKeys);
  void PageFile(std::string_view fileName);
  void PagePause();

  // Input.
  std::string PollKey();
  bool InputPending();
  std::string WaitKey();
  std::string InputLine(std::string_view prompt, std::string_view field, int maxLength, bool secret);
  std::string AskKey(std::string_view prompt, std::string_view allowedKeys);
  bool LocalKeyWaiting();
  void ReceiveLocal();
  bool CallerKeyWaiting();
  std::string TakeCallerKey();
  // Discards what the caller has typed and not yet read.
  void FlushCallerInput();
  // Milliseconds until a held ESC counts as typed; -1 when nothing is held.
  int EscapeDelayLeftMs();

  // Call watch.
  void CallCheck(int mode);
  void StartClock();
  void TimeExpired();
  void AwaitInput();
  void SysopPoll();
  // True when the key changed the call's time.
  bool HandleSysopKey(int scan);
  void CarrierLost();
  void HangUp();
  void WaitTicks(int n);
  void SysopChat();
  void SysopShell();
  // After chat or the shell: the caller's colours back to normal, the
  // console's screen written again whole.
  void BackFromSysop();
  [[noreturn]] void ExitDoor();
  // Blocks until the caller or the sysop types, a signal, or timeoutMs.
  void WaitForInput(int timeoutMs);
  int MsUntilNextWatch(int32_t now, int32_t lastActivity, bool warned);
};

}  // namespace door
