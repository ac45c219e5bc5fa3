// Runs door code (a whole visit, or one door operation) in a forked child
// with the caller on a scripted line, and collects every byte the caller
// receives. The child ends through ExitDoor (or by returning from the body,
// which counts as exit status 0); the parent drives it step by step like a
// caller at a terminal: wait until the output holds a text, then type.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "door/door.h"
#include "tests/support/fake_clock.h"

namespace sleuther_test {

struct Step {
  Step(std::string expectText = "", std::string sendText = "", std::string sysopKeyText = "")
      : expect(std::move(expectText)), send(std::move(sendText)), sysopKeys(std::move(sysopKeyText)) {}
  std::string expect;     // wait until the output since the last step holds this ("" = don't wait)
  std::string send;       // then the caller types these bytes
  std::string sysopKeys;  // then the sysop types these on the local console (withConsole)
  // Run by the test once `expect` has come and before `send` is typed, while
  // the door waits at its prompt: another node's work, a look at the files.
  std::function<void()> whileWaiting;
};

struct VisitOptions {
  door::CallerFacts facts = RemoteAnsiCaller();
  bool withLine = true;         // false: local mode, no caller line
  bool withConsole = false;     // a local console on a pseudo-terminal
  door::LocalTime start{2026, 12, 20, 12, 0, 0, 0};
  bool fastForwardWhenIdle = false;
  std::string workDir;          // the child's working directory ("" = unchanged)
  int stepTimeoutMs = 5000;     // real time to wait for an expected text
  bool hangUpAtEnd = true;      // close the caller's side after the last step

  static door::CallerFacts RemoteAnsiCaller();  // "Test Caller", port 1, ANSI, 180 minutes
  static door::CallerFacts RemotePlainCaller(); // as above without ANSI
};

struct VisitResult {
  std::string output;          // every byte the caller received
  std::string consoleOutput;   // what the local console received (withConsole)
  int exitStatus = -1;         // of the child; -1 when it had to be killed
  bool finished = false;       // the child ended by itself
  std::string failedStep;      // the expected text that never came, if any
};

// What the caller receives for a screen clear: the form feed, and for an
// ANSI caller the ANSI erase-display and cursor-home after it.
inline std::string ClearBytes(bool ansi = true) { return ansi ? "\f\x1b[2J\x1b[H" : "\f"; }

// Body runs in the child with a ready Door (DoorInit done, the form feed
// sent). The FakeClock is the door's clock.
VisitResult RunVisit(const VisitOptions& options, const std::vector<Step>& steps,
                     const std::function<void(door::Door&, FakeClock&)>& body);

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  void Write(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Exists(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace sleuther_test
