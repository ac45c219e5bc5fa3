// Input: the line editor, key prompts, and the local keyboard before the
// caller.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "door/clock.h"
#include "tests/door/door_rig.h"
#include "tests/support/visit_harness.h"

namespace {

using namespace std::string_literals;
using sleuther_test::DoorRig;
using sleuther_test::RigOptions;

const std::string kClear = sleuther_test::ClearBytes();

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
      {"backspace removes one", "ab\b\r", 5, "", true, "ab\b\r\n\x1b[40m", "a"},
      {"escape goes back over five", "abcde\x1bx\r", 9, "", true, "abcde\b\b\b\b\bx\r\n\x1b[40m", "x"},
      {"the caller's arrow key", "ab\x1b[A\r", 9, "", true, "ab\b\b[A\r\n\x1b[40m", "[A"},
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
  EXPECT_EQ(rig.Output(), kClear + "**\b\r\n\x1b[40m");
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
