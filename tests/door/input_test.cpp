// Input: the line editor, key prompts, and the local keyboard before the
// caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "door/clock.h"
#include "door/keys.h"
#include "door/line.h"
#include "tests/door/door_rig.h"
#include "tests/support/key_forms.h"
#include "tests/support/visit_harness.h"

namespace {

using namespace std::string_literals;
using sleuther_test::DoorRig;
using sleuther_test::RigOptions;

const std::string kClear = sleuther_test::ClearBytes();
// A typed character erased on the caller's screen: back, blank, back.
const std::string kErase = "\b \b";
std::string Erase(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += kErase;
  return bytes;
}

TEST(InputLine, Editing) {
  struct Case {
    const char* what;
    std::string typed;
    int max;
    std::string field;
    bool ansi;
    std::string echo;  // what the caller sees after the prompt "?"
    std::string result;
  } cases[] = {
      {"maximum 0 takes nothing", "ab\r", 0, "", true, "\r\n\x1b[40m", ""},
      {"negative maximum upper-cases", "abcdefg\r", -6, "", true, "ABCDEF\r\n\x1b[40m", "ABCDEF"},
      {"backspace on an empty line sends nothing", "\b\r", 5, "", true, "\r\n\x1b[40m", ""},
      {"backspace erases one", "ab\b\r", 5, "", true, "ab" + kErase + "\r\n\x1b[40m", "a"},
      {"plain caller: backspace erases one", "ab\b\r", 5, "", false, "ab" + kErase + "\r\n", "a"},
      {"escape erases all five", "abcde\x1bx\r", 9, "", true, "abcde" + Erase(5) + "x\r\n\x1b[40m", "x"},
      {"plain caller: escape erases all five", "abcde\x1bx\r", 9, "", false, "abcde" + Erase(5) + "x\r\n",
       "x"},
      {"escape on an empty line sends nothing", "\x1bx\r", 9, "", true, "x\r\n\x1b[40m", "x"},
      {"the caller's arrow key is one key, ignored", "ab\x1b[A\r", 9, "", true, "ab\r\n\x1b[40m", "ab"},
      {"the field is drawn", "hi\r", 5, "\x1b[44m", true, "\x1b[44m     \x1b[5Dhi\r\n\x1b[40m", "hi"},
      {"plain caller: Enter is CR LF only", "hi\r", 5, "", false, "hi\r\n", "hi"},
      {"controls and high bytes are typed text", "\x01\xe9\r", 5, "", true, "\x01\xe9\r\n\x1b[40m",
       "\x01\xe9"},
      {"a NUL byte is ignored", "\0a\r"s, 5, "", true, "a\r\n\x1b[40m", "a"},
  };
  for (const Case& c : cases) {
    RigOptions o;
    if (!c.ansi) o.facts.graphics = "";
    DoorRig rig(o);
    rig.Type(c.typed);
    std::string result;
    rig.Run([&](door::Door& d) { result = d.InputLine("?", c.field, c.max); });
    EXPECT_EQ(rig.Output(), sleuther_test::ClearBytes(c.ansi) + "?" + c.echo) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
}

TEST(InputLine, SecretEchoesMasks) {
  DoorRig rig;
  rig.Type("pw\b\r");
  std::string result;
  rig.Run([&](door::Door& d) { result = d.InputSecret("", "", -6); });
  EXPECT_EQ(rig.Output(), kClear + "**" + kErase + "\r\n\x1b[40m");
  EXPECT_EQ(result, "P");
}

TEST(InputLine, LocalExtendedKeysAreIgnored) {
  DoorRig rig;
  rig.TypeLocal("\x1b[Ab\x1bOP");
  rig.Type("\r");
  std::string result;
  rig.Run([&](door::Door& d) { result = d.InputLine("", "", 5); });
  EXPECT_EQ(result, "b");
}

// DEL is what today's terminals send for Backspace; from either keyboard it
// does what Backspace (8) does, in every editor.
TEST(Backspace, DelIsBackspaceInEveryEditor) {
  const std::string kChatOpens =
      "\r\n\r\n\x1b[0m\x1b[1m\x1b[32mSysop Chat Mode Entered...\r\n"
      "\r\n\x1b[32mHello Test Caller, this is the Sysop.\r\n\r\n";
  const std::string kChatEnds = "\x1b[32m\r\n\r\nSysop Chat Mode Ended.\r\n\r\n\x1b[0m";
  enum Editor { Line, Secret, Chat };
  struct Case {
    const char* what;
    Editor editor;
    bool local;  // typed on the local keyboard
    std::string typed;
    std::string echo;    // what the caller receives after the opening clear
    std::string result;  // of the line editor
  } cases[] = {
      {"line editor, caller's DEL", Line, false, "abc\x7f" "d\r", "abc" + kErase + "d\r\n\x1b[40m", "abd"},
      {"line editor, caller's BS", Line, false, "abc\b" "d\r", "abc" + kErase + "d\r\n\x1b[40m", "abd"},
      {"line editor, DEL on an empty line", Line, false, "\x7f" "a\r", "a\r\n\x1b[40m", "a"},
      {"line editor, local DEL", Line, true, "abc\x7f" "d\r", "abc" + kErase + "d\r\n\x1b[40m", "abd"},
      {"password, caller's DEL", Secret, false, "pw\x7f" "x\r", "**" + kErase + "*\r\n\x1b[40m", "PX"},
      {"password, local DEL", Secret, true, "pw\x7f" "x\r", "**" + kErase + "*\r\n\x1b[40m", "PX"},
      {"chat, caller's DEL", Chat, false, "ab\x7f", kChatOpens + "\x1b[35mab" + kErase + "\x1b[36m" + kChatEnds,
       ""},
      {"chat, caller's BS", Chat, false, "ab\b", kChatOpens + "\x1b[35mab" + kErase + "\x1b[36m" + kChatEnds, ""},
      {"chat, sysop's DEL", Chat, true, "ab\x7f", kChatOpens + "\x1b[36mab" + kErase + kChatEnds, ""},
  };
  for (const Case& c : cases) {
    DoorRig rig;
    std::string result;
    if (c.editor == Chat) {
      rig.TypeLocalAt(1, "\x1b" "c");
      if (c.local) {
        rig.TypeLocalAt(2, c.typed);
      } else {
        rig.TypeAt(2, c.typed);
      }
      rig.TypeLocalAt(3, "\x1b");
      rig.TypeAt(4, "k");
      rig.Run([](door::Door& d) { d.WaitKey(); });
    } else {
      if (c.local) {
        rig.TypeLocal(c.typed.substr(0, c.typed.size() - 1));
        rig.TypeAt(1, "\r");
      } else {
        rig.Type(c.typed);
      }
      rig.Run([&](door::Door& d) {
        result = c.editor == Secret ? d.InputSecret("", "", -6) : d.InputLine("", "", 6);
      });
    }
    EXPECT_EQ(rig.Output(), kClear + c.echo) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }
}

// A plain caller's terminal needs the blank as much as an ANSI one: the
// same erase, without any colour code, in every editor.
TEST(Backspace, APlainCallerGetsTheSameErase) {
  const std::string chatOpens = "\r\n\r\nSysop Chat Mode Entered...\r\n\r\nHello Test Caller, this is the Sysop.\r\n\r\n";
  const std::string chatEnds = "\r\n\r\nSysop Chat Mode Ended.\r\n\r\n";
  struct Case {
    const char* what;
    int editor;  // 0 line, 1 password, 2 chat
    std::string typed, echo;
  } cases[] = {
      {"line editor, DEL", 0, "abc\x7f" "d\r", "abc" + kErase + "d\r\n"},
      {"line editor, Esc", 0, "abc\x1b" "d\r", "abc" + Erase(3) + "d\r\n"},
      {"password, BS", 1, "pw\b" "x\r", "**" + kErase + "*\r\n"},
      {"chat, DEL", 2, "ab\x7f", chatOpens + "ab" + kErase + chatEnds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigOptions o;
    o.facts.graphics = "";
    DoorRig rig(o);
    if (c.editor == 2) {
      rig.TypeLocalAt(1, "\x1b" "c");
      rig.TypeAt(2, c.typed);
      rig.TypeLocalAt(3, "\x1b");
      rig.TypeAt(4, "k");
      rig.Run([](door::Door& d) { d.WaitKey(); });
    } else {
      rig.Type(c.typed);
      rig.Run([&](door::Door& d) {
        if (c.editor == 1) {
          d.InputSecret("", "", -6);
        } else {
          d.InputLine("", "", 6);
        }
      });
    }
    EXPECT_EQ(rig.Output(), "\f" + c.echo);
  }
}

// The sysop's console erases as the caller's screen does, once per
// character, not twice.
TEST(Backspace, TheConsoleErasesEachCharacterOnce) {
  DoorRig rig;
  rig.Type("abc\b\x1b" "x\r");
  rig.Run([](door::Door& d) { d.InputLine("", "", 9); });
  EXPECT_EQ(rig.Output(), kClear + "abc" + Erase(3) + "x\r\n\x1b[40m");
  EXPECT_NE(rig.ConsoleOutput().find("abc" + Erase(3) + "x"), std::string::npos);
}

// The caller's cursor, editing and function keys, in every form, arrive as
// the local keyboard's extended keys: one key, never a command letter.
TEST(CallerKeys, EveryFormIsOneKeyThatNoPromptTakes) {
  for (const sleuther_test::KeyForm& form : sleuther_test::KeyForms()) {
    SCOPED_TRACE(form.bytes + 1);
    DoorRig waitKey;
    waitKey.Type(form.bytes);
    std::string key;
    waitKey.Run([&](door::Door& d) { key = d.WaitKey(); });
    EXPECT_EQ(key, door::ExtendedKeyText(form.scan));

    DoorRig editor;  // ignored by the line editor
    editor.Type(std::string("a") + form.bytes + "b\r");
    std::string line;
    editor.Run([&](door::Door& d) { line = d.InputLine("", "", 9); });
    EXPECT_EQ(line, "ab");
    EXPECT_EQ(editor.Output(), kClear + "ab\r\n\x1b[40m");

    DoorRig prompt;  // dropped at a key prompt, even one that allows its letters
    prompt.Type(std::string(form.bytes) + "y");
    std::string answer;
    prompt.Run([&](door::Door& d) { answer = d.AskKey("?", "ABCDHFOPQRSy~[0123456789"); });
    EXPECT_EQ(answer, "Y");
    EXPECT_EQ(prompt.Output(), kClear + "?");
  }
}

// A key split across two reads is one key while its pieces come within the
// escape delay, measured on the door's clock; after the delay the bytes are
// what they were typed as, and a lone ESC is the Escape key.
TEST(CallerKeys, TheEscapeDelay) {
  struct Piece {
    double at;  // seconds from the start
    const char* bytes;
  };
  struct Case {
    const char* what;
    std::vector<Piece> typed;
    std::string echo;
    std::string result;
  } cases[] = {
      {"split after ESC", {{1.0, "a\x1b"}, {1.03, "[Db\r"}}, "ab\r\n\x1b[40m", "ab"},
      {"split after ESC [", {{1.0, "a\x1b["}, {1.04, "Db\r"}}, "ab\r\n\x1b[40m", "ab"},
      {"split inside a function key", {{1.0, "a\x1b[1"}, {1.02, "5"}, {1.06, "~b\r"}}, "ab\r\n\x1b[40m", "ab"},
      {"ESC, then [D after the delay", {{1.0, "a\x1b"}, {1.2, "[Db\r"}}, "a" + kErase + "[Db\r\n\x1b[40m", "[Db"},
      {"ESC O, then the rest after the delay", {{1.0, "xy\x1bO"}, {1.5, "A\r"}}, "xy" + Erase(2) + "OA\r\n\x1b[40m", "OA"},
      {"a lone ESC empties the line", {{1.0, "abc\x1b"}, {3.0, "x\r"}}, "abc" + Erase(3) + "x\r\n\x1b[40m", "x"},
  };
  for (const Case& c : cases) {
    DoorRig rig;
    for (const Piece& p : c.typed) rig.TypeAt(p.at, p.bytes);
    std::string result;
    rig.Run([&](door::Door& d) { result = d.InputLine("", "", 9); });
    EXPECT_EQ(rig.Output(), kClear + c.echo) << c.what;
    EXPECT_EQ(result, c.result) << c.what;
  }

  // The wait wakes when the delay runs out: a lone ESC is taken 50 ms after
  // it came, not at the next look the door would take anyway.
  DoorRig rig;
  rig.TypeAt(1.0, "\x1b");
  std::string key;
  rig.Run([&](door::Door& d) { key = d.AskKey("", "\x1b"); });
  EXPECT_EQ(key, "\x1b");
  EXPECT_NEAR(rig.clock.ElapsedMs(), 1000 + door::kEscapeDelayMs, 5);
}

// A line that never runs dry: sequences that are no keys, one byte for each
// millisecond of the clock.
class FloodLine : public door::Line {
 public:
  FloodLine(sleuther_test::FakeClock& clock, std::string& sent) : clock_(clock), sent_(sent) {}
  int InputFd() const override { return -1; }
  bool CharWaiting() override { return true; }
  int ReadChar() override {
    clock_.AdvanceMs(1);
    return static_cast<unsigned char>(kFlood[next_++ % 3]);
  }
  void Send(std::string_view bytes) override { sent_ += bytes; }
  void Flush() override {}
  bool CarrierLost() override { return false; }
  void SetDtr(bool) override {}
  void FlushInput() override {}
  void Close() override {}
  void SetClock(door::Clock&) override {}

 private:
  static constexpr const char* kFlood = "\x1b[Z";  // back tab: no key of the door's
  sleuther_test::FakeClock& clock_;
  std::string& sent_;
  std::size_t next_ = 0;
};

TEST(CallerKeys, AFloodOfSequencesThatAreNoKeysLeavesTheCallWatchRunning) {
  alarm(60);  // a look at the line that never ends would hang here
  struct Ended {};
  sleuther_test::FakeClock clock;
  door::CallerFacts facts = RigOptions::VisitOptionsFacts();
  facts.minutes = "1";
  door::DoorIo io;
  std::string sent;
  io.line = std::make_unique<FloodLine>(clock, sent);
  io.clock = &clock;
  io.endProcess = [](int) { throw Ended{}; };
  bool ended = false;
  try {
    door::Door door(facts, std::move(io));
    door.WaitKey();
  } catch (const Ended&) {
    ended = true;
  }
  alarm(0);
  EXPECT_TRUE(ended);
  EXPECT_NE(sent.find("**** Time Limit Exceeded. Call Back Tomorrow ****"), std::string::npos);
}

TEST(AskKey, WaitsForAnAllowedKeyWithoutEcho) {
  DoorRig rig;
  rig.Type("x\ry");
  std::string result;
  rig.Run([&](door::Door& d) { result = d.AskKey("Are you sure (Y/N)? ", "yn"); });
  EXPECT_EQ(result, "Y");
  EXPECT_EQ(rig.Output(), kClear + "Are you sure (Y/N)? ");
}

TEST(AskKey, NoAllowedKeysReturnsAtOnce) {
  DoorRig rig;
  std::string result = "unset";
  rig.Run([&](door::Door& d) { result = d.AskKey("prompt", ""); });
  EXPECT_EQ(result, "");
  EXPECT_EQ(rig.Output(), kClear + "prompt");
}

TEST(AskKey, LocalArrowKeysAreDropped) {
  DoorRig rig;
  rig.TypeLocal("\x1b[B");
  rig.Type("c");
  std::string result;
  rig.Run([&](door::Door& d) { result = d.AskKey("", "C"); });
  EXPECT_EQ(result, "C");
}

TEST(Keys, LocalKeyboardBeforeTheCaller) {
  DoorRig rig;
  rig.Type("c");
  rig.TypeLocal("L");
  std::vector<std::string> keys;
  rig.Run([&](door::Door& d) {
    EXPECT_TRUE(d.InputPending());
    for (int i = 0; i < 3; ++i) keys.push_back(d.PollKey());
  });
  EXPECT_EQ(keys, (std::vector<std::string>{"L", "c", ""}));
}

TEST(Keys, WaitKeyReturnsTheKeyAsTypedWithoutEcho) {
  DoorRig rig;
  rig.Type("x");
  std::string key;
  rig.Run([&](door::Door& d) { key = d.WaitKey(); });
  EXPECT_EQ(key, "x");
  EXPECT_EQ(rig.Output(), kClear);
}

TEST(Keys, KeysTypedDuringAPromptAreHandledAfterIt) {
  // In a scripted visit: the caller answers before the long prompt is out.
  sleuther_test::VisitOptions o;
  std::string prompt(40, '-');
  sleuther_test::VisitResult r =
      sleuther_test::RunVisit(o, {{"go", "gn"}}, [&](door::Door& d, sleuther_test::FakeClock&) {
        d.PrintText("go");
        d.WaitKey();
        d.PrintText(d.AskKey(prompt, "YN"));
      });
  EXPECT_EQ(r.output, kClear + "go" + prompt + "N");
}

TEST(PageFile, PauseEndsAfterFifteenClockSeconds) {
  sleuther_test::TempDir dir;
  dir.Write("list.txt", "L1\r\nL2\r\nL3\r\n");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  DoorRig rig;
  rig.Type("p");
  rig.Run([](door::Door& d) { d.PageFile("list.txt"); });
  EXPECT_EQ(rig.Output(), kClear + "\x1b[0m" + kClear + "Press S to Stop or P to Pause\r\n\r\nL1\r\nL2\r\nL3\r\n");
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, rig.ClockMark(15), 0.01);

  // The caller's key that ends a pause is discarded: the S does not stop it.
  DoorRig early;
  early.Type("p");
  early.TypeAt(early.ClockMark(5), "s");
  bool pendingAfter = true;
  early.Run([&](door::Door& d) {
    d.PageFile("list.txt");
    pendingAfter = d.InputPending();
  });
  EXPECT_EQ(early.Output(), kClear + "\x1b[0m" + kClear + "Press S to Stop or P to Pause\r\n\r\nL1\r\nL2\r\nL3\r\n");
  EXPECT_FALSE(pendingAfter);
  EXPECT_NEAR(early.clock.ElapsedMs() / 1000.0, early.ClockMark(5), 0.01);
  ASSERT_EQ(chdir(before), 0);
}

}  // namespace
