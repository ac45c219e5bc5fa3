// A wait for a key right after output: the flush before the wait looks at
// the line (for an XOFF) and may take in what the caller typed, or find the
// caller gone. Neither is on the descriptor any more, so the wait must not
// sleep on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <memory>
#include <string>

#include "door/console.h"
#include "door/door.h"
#include "door/line.h"
#include "tests/support/fake_clock.h"

namespace {

struct Ended {
  int status;
};

// A line on which the caller's bytes, or the end of the call, arrive while
// the door flushes its output.
class FlushTimeLine : public door::Line {
 public:
  FlushTimeLine(std::string typed, bool hangUp) : held_(std::move(typed)), hangUpHeld_(hangUp) {
    if (::pipe(quiet_) != 0) quiet_[0] = quiet_[1] = -1;
  }
  ~FlushTimeLine() override {
    ::close(quiet_[0]);
    ::close(quiet_[1]);
  }
  int InputFd() const override { return ended_ ? -1 : quiet_[0]; }  // never readable
  // With HangUpAtTheLookForAKey, the call ends at the look for a key that
  // follows a flush and a check for carrier loss: the last look before a
  // wait.
  bool CharWaiting() override {
    if (hangUpAtLook_ && checkedAfterFlush_) ended_ = true;
    checkedAfterFlush_ = false;
    return !rx_.empty();
  }
  int ReadChar() override {
    if (rx_.empty()) return -1;
    int c = static_cast<unsigned char>(rx_.front());
    rx_.pop_front();
    return c;
  }
  void Send(std::string_view) override { pending_ = true; }
  // From now on (after the door's start-up, which flushes too) the next
  // flush brings the typed bytes or the hang-up.
  void Arm() {
    typed_ = held_;
    hangUp_ = hangUpHeld_;
    armed_ = true;
  }
  void HangUpAtTheLookForAKey() { hangUpAtLook_ = true; }
  void Flush() override {
    flushed_ = armed_;
    if (!pending_) return;
    pending_ = false;
    for (char c : typed_) rx_.push_back(c);  // taken in by the flush
    typed_.clear();
    if (hangUp_) ended_ = true;
  }
  bool CarrierLost() override {
    checkedAfterFlush_ = flushed_;
    flushed_ = false;
    return ended_ && rx_.empty();
  }
  void SetDtr(bool) override {}
  void FlushInput() override { rx_.clear(); }
  void Close() override {}
  void SetClock(door::Clock&) override {}

 private:
  std::string held_, typed_;
  bool hangUpHeld_, hangUp_ = false;
  bool pending_ = false, ended_ = false, armed_ = false, hangUpAtLook_ = false;
  bool flushed_ = false, checkedAfterFlush_ = false;
  std::deque<char> rx_;
  int quiet_[2];
};

struct Rig {
  Rig(std::string typed, bool hangUp, bool atTheLook = false) {
    clock.fastForwardWhenIdle = true;  // a wait that finds nothing takes its whole timeout
    door::CallerFacts facts;
    facts.port = "1";
    door::DoorIo io;
    auto line = std::make_unique<FlushTimeLine>(std::move(typed), hangUp);
    FlushTimeLine* armed = line.get();
    if (atTheLook) armed->HangUpAtTheLookForAKey();
    io.line = std::move(line);
    io.clock = &clock;
    io.endProcess = [](int status) { throw Ended{status}; };
    door = std::make_unique<door::Door>(facts, std::move(io));
    armed->Arm();
  }
  double Seconds() {
    door::LocalTime t = clock.Now();
    return ((t.hour - 12) * 60 + t.minute) * 60 + t.second + t.millisecond / 1000.0;
  }
  sleuther_test::FakeClock clock;
  std::unique_ptr<door::Door> door;
};

// The prompt of a key question or the line editor is the output that the
// wait flushes.
TEST(WaitAfterOutput, AKeyTakenInByTheFlushIsReturnedAtOnce) {
  Rig rig("k", false);
  EXPECT_EQ(rig.door->AskKey("Press K ", "K"), "K");
  EXPECT_LT(rig.Seconds(), 1.0) << "the door slept on a descriptor that had nothing left";
  Rig line("ok\r", false);
  EXPECT_EQ(line.door->InputLine("Say ", "", 5), "ok");
  EXPECT_LT(line.Seconds(), 1.0) << "the door slept on a descriptor that had nothing left";
}

// Gone at the flush, or at the very look for a typed key after the check
// for carrier loss: the wait must not sleep on a line that has ended.
TEST(WaitAfterOutput, ACallerGoneAtTheFlushEndsTheCallAsCarrierLoss) {
  for (bool atTheLook : {false, true}) {
    SCOPED_TRACE(atTheLook ? "gone at the look for a key" : "gone at the flush");
    Rig rig("", !atTheLook, atTheLook);
    bool ended = false;
    try {
      rig.door->AskKey("Press K ", "K");
    } catch (const Ended&) {
      ended = true;
    }
    EXPECT_TRUE(ended);
    EXPECT_LT(rig.Seconds(), 2.0) << "carrier loss noticed only after the wait's timeout";
  }
}

}  // namespace
