// The call watch, with the clock run by a script: time limit, low-time
// warning, inactivity, midnight, carrier, the sysop's keys, chat and shell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "door/text.h"
#include "tests/door/door_rig.h"
#include "tests/door/screen_model.h"
#include "tests/support/visit_harness.h"

namespace {

using sleuther_test::DoorRig;
using sleuther_test::RigOptions;
using sleuther_test::ScreenModel;

const std::string kClear = sleuther_test::ClearBytes();
const std::string kLowTime = "\a\r\n\x1b[31m\r\n**** Warning: Less than 2 minutes remaining this call.\r\n\r\n";
const std::string kTimeUp = "\a\x1b[31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n";
const std::string kIdleWarning = "\a\a\x1b[31m\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.\r\n";
const std::string kIdleHangUp = "\x1b[31m\r\n**** User inactivity timeout, Hanging Up...\x1b[0m\r\n";
const std::string kExitReset = "\r\n \x1b[0m\r\n";
// The sysop's ALT keys reach the console as ESC followed by the key.
const std::string kAltMinus = "\x1b-", kAltEquals = "\x1b=";

// The minutes are passed as text, as the call's facts hold them, so a test can also give a value
// that is no number.
RigOptions WithMinutes(const char* minutes) {
  RigOptions o;
  o.facts.minutes = minutes;
  return o;
}

// All console bytes so far are played into a fresh screen model, so this can be called in the
// middle of a run and gives the row as it stands at that moment.
std::string Row25(DoorRig& rig) {
  ScreenModel screen;
  screen.Feed(rig.ConsoleOutput());
  return screen.Row(25);
}

// Row25 gives only the row's present state; this asks the model about the status texts of the
// whole output, so several messages of one call can be checked after it has ended.
bool StatusShowed(DoorRig& rig, const char* text) {
  ScreenModel screen;
  screen.Feed(rig.ConsoleOutput());
  return screen.StatusShowed(text);
}

// The warning comes even before the opening clear, since one minute is already under the
// two-minute mark. ClockMark turns clock seconds, which are 18 ticks long and so a little shorter
// than real ones, into seconds of the rig's clock. The 55 ticks add about 3 seconds.
TEST(CallWatch, OneMinuteCallWarnsAtOnceAndEndsAboutAMinuteLater) {
  DoorRig rig(WithMinutes("1"));
  int status = rig.Run([](door::Door& d) { d.WaitKey(); });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(rig.Output(), kLowTime + kClear + kTimeUp);
  // 59 clock seconds left at the start, then the hang-up's 55 ticks.
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, rig.ClockMark(59) + 55 / 18.2, 0.2);
  EXPECT_TRUE(StatusShowed(rig, "Exceeded  "));
  EXPECT_TRUE(StatusShowed(rig, " Hanging Up..."));
  EXPECT_TRUE(StatusShowed(rig, "  Returning to BBS..."));
}

TEST(CallWatch, MinutesLeftAndSetTimeLimit) {
  DoorRig rig;
  rig.Run([](door::Door& d) {
    d.PrintText(door::NumberText(d.MinutesLeft()) + ",");
    d.SetTimeLimit(10);
    d.PrintText(door::NumberText(d.MinutesLeft()));
  });
  EXPECT_EQ(rig.Output(), kClear + "180,10");
  // Index 71 is the 72nd column, where the minutes field of the status row begins.
  EXPECT_EQ(Row25(rig).substr(71), " 10 min. ");
}

TEST(CallWatch, StatusRowCountsMinutesDownWhileWaiting) {
  DoorRig rig(WithMinutes("3"));
  rig.TypeAt(rig.ClockMark(61), "k");
  rig.Run([&](door::Door& d) {
    d.WaitKey();
    // The key comes at clock second 61 of a three-minute call, so the row must have gone down to 2
    // during the wait itself.
    EXPECT_EQ(Row25(rig).substr(71, 8), " 2 min. ");  // no output since the start
  });
}

TEST(CallWatch, InactivityWarningAfterNinetyAndHangUpAfterHundredTwenty) {
  DoorRig rig;
  EXPECT_EQ(rig.Run([](door::Door& d) { d.WaitKey(); }), 0);
  // The warning comes once and the count runs on through it: it is not started again by the door's
  // own output.
  EXPECT_EQ(rig.Output(), kClear + kIdleWarning + kIdleHangUp);
  // More than 120 clock seconds, then 54 ticks and the hang-up's 55.
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, rig.ClockMark(121) + 109 / 18.2, 0.2);
}

TEST(CallWatch, NoWarningAtNinetyClockSeconds) {
  DoorRig rig;
  // Exactly 90 clock seconds is still quiet; the warning needs more than that. The next test, with
  // its key at 100, shows the other side of the limit.
  rig.TypeAt(rig.ClockMark(90), "k");
  rig.Run([](door::Door& d) {
    d.WaitKey();
    d.PrintText("got");
  });
  EXPECT_EQ(rig.Output(), kClear + "got");
}

TEST(CallWatch, AKeyStartsTheInactivityCountAgain) {
  DoorRig rig;
  rig.TypeAt(rig.ClockMark(100), "k");
  rig.Run([](door::Door& d) {
    d.WaitKey();
    d.PrintText("got");
    d.WaitKey();
  });
  EXPECT_EQ(rig.Output(), kClear + kIdleWarning + "got" + kIdleWarning + kIdleHangUp);
  // The key at 100 starts the count again, so the hang-up begins at 100 + 121 = 221 clock seconds,
  // and the caller gets a second warning on the way.
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, rig.ClockMark(221) + 109 / 18.2, 0.2);
}

TEST(CallWatch, CallAcrossMidnightKeepsItsTime) {
  RigOptions o = WithMinutes("5");
  o.start = {2026, 12, 20, 23, 58, 0, 0};
  DoorRig rig(o);
  // The keys are 60 clock seconds apart, which keeps the inactivity warning out of the output.
  // Minutes are rounded up: at 30 seconds 4.5 minutes are left and "5" is printed, at 270 half a
  // minute is left and "1" is printed. Midnight falls between the second and third key.
  for (int s : {30, 90, 150, 210, 270}) rig.TypeAt(rig.ClockMark(s), "k");
  rig.Run([](door::Door& d) {
    // The loop has no exit of its own; the run ends when the time limit ends the call from inside
    // the door.
    for (;;) {
      d.WaitKey();
      d.PrintText(door::NumberText(d.MinutesLeft()) + ",");
    }
  });
  EXPECT_EQ(rig.Output(), kClear + "5,4,3," + kLowTime + "2,1," + kTimeUp);
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, rig.ClockMark(299) + 55 / 18.2, 0.2);
}

// The wall clock steps while the caller plays: the sysop sets it, NTP
// corrects it, daylight saving begins or ends. The call's minutes and its
// inactivity watch count real time only, so the call goes on exactly as if
// nothing had happened; half the step is taken back later, as a correction.
TEST(CallWatch, AStepOfTheWallClockEndsNoCallAndChangesNoMinutes) {
  struct Case {
    const char* what;
    door::LocalTime start;
    long long stepMs;
  } cases[] = {
      {"stepped 10 minutes back", {2026, 12, 20, 12, 0, 0, 0}, -600000},
      {"stepped 10 minutes forward", {2026, 12, 20, 12, 0, 0, 0}, 600000},
      {"autumn: summer time ends, 03:00 becomes 02:00", {2026, 10, 25, 2, 59, 0, 0}, -3600000},
      {"spring: summer time begins, 02:00 becomes 03:00", {2026, 3, 29, 1, 59, 0, 0}, 3600000},
      {"stepped back across midnight", {2026, 12, 21, 0, 0, 30, 0}, -120000},
      {"stepped a day forward", {2026, 12, 20, 12, 0, 0, 0}, 86400000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigOptions o = WithMinutes("5");
    o.start = c.start;
    DoorRig rig(o);
    for (int s : {30, 90, 150, 210, 270}) rig.TypeAt(rig.ClockMark(s), "k");
    int keys = 0;
    rig.Run([&](door::Door& d) {
      for (;;) {
        d.WaitKey();
        // The step comes between the wait and the reading of the minutes, so the first number
        // printed already has to withstand it. In the midnight case the clock stands near 00:01:00
        // by then and goes back to about 23:59:00 of the day before.
        if (++keys == 1) rig.clock.StepWallMs(c.stepMs);
        d.PrintText(door::NumberText(d.MinutesLeft()) + ",");
        // Half the step in the other direction: after 10 minutes back, the clock goes 5 minutes
        // forward. Both directions are thus tried in each case.
        if (keys == 2) rig.clock.StepWallMs(-c.stepMs / 2);
      }
    });
    // The same output and end time as in the midnight test, whatever the wall clock did.
    EXPECT_EQ(rig.Output(), kClear + "5,4,3," + kLowTime + "2,1," + kTimeUp);
    EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, rig.ClockMark(299) + 55 / 18.2, 0.2);
  }
}

TEST(CallWatch, AbsurdMinutesAreClampedToADay) {
  DoorRig rig(WithMinutes("99999999"));
  rig.Run([](door::Door& d) { d.PrintText(door::NumberText(d.MinutesLeft())); });
  // 1440 is 24 times 60 minutes.
  EXPECT_EQ(rig.Output(), kClear + "1440");
}

TEST(CallWatch, MinutesWithoutANumberEndTheCallAtTheFirstCheck) {
  DoorRig rig(WithMinutes("none"));
  EXPECT_EQ(rig.Run([](door::Door&) { ADD_FAILURE() << "the call went on"; }), 0);
  // There is no clear and no low-time warning: the call ends before the screen is opened and
  // before the script is entered.
  EXPECT_EQ(rig.Output(), kTimeUp);
}

TEST(SysopKeys, TimeKeysChangeTheMinutesAtTheNextOutput) {
  DoorRig rig;
  rig.TypeLocal(kAltMinus + kAltMinus + kAltMinus);
  rig.Run([&](door::Door& d) {
    // InputPending takes in the sysop's keys without waiting for the caller; three times ALT-minus
    // makes 180 into 177, and the row shows it once "x" is printed.
    d.InputPending();
    d.PrintText("x");
    EXPECT_EQ(Row25(rig).substr(71, 9), " 177 min.");
    rig.TypeLocal(kAltEquals);
    d.InputPending();
    // The argument is worked out before PrintText runs, so 178 shows that the key had already
    // counted by then.
    d.PrintText(door::NumberText(d.MinutesLeft()));
  });
  EXPECT_EQ(rig.Output(), kClear + "x178");
}

TEST(SysopKeys, MoreTimeGivesTheLowTimeWarningAgain) {
  DoorRig rig(WithMinutes("1"));
  rig.TypeLocal(kAltEquals);
  rig.Run([](door::Door& d) {
    d.InputPending();
    d.PrintText("x");
  });
  // The first warning belongs to the opening minute. The added minute allows the warning again,
  // and as the total is still just under two minutes it comes with the next output.
  EXPECT_EQ(rig.Output(), kLowTime + kClear + kLowTime + "x");
}

// ALT-minus and ALT-equals pressed while the door waits for the caller take
// effect at once: the status row by the door's next wait, the low-time
// warning, the end through the time limit; and the waits that follow keep
// to the new limit.
TEST(SysopKeys, TimeKeysAtAWaitingPromptTakeEffectAtOnce) {
  struct Case {
    const char* what;
    const char* minutes;
    std::string keys;         // pressed 10 clock seconds into the wait
    std::string rowAtOnce;    // on the status row at the door's next wait
    std::string outputAtOnce; // what the caller has received by then
    std::string output;       // and by the end
    int endsAt;               // clock seconds of the time limit's end; -1: the caller types on
  } cases[] = {
      {"a minute less", "180", kAltMinus, " 179 min.", kClear, kClear, -1},
      {"under two minutes: the warning", "3", kAltMinus + kAltMinus, " 1 min.", kClear + kLowTime,
       kClear + kLowTime, -1},
      {"none left: the call ends", "2", kAltMinus + kAltMinus, " Hanging Up...", kLowTime + kClear + kTimeUp,
       kLowTime + kClear + kTimeUp, 10},
      {"more time: the warning again later, and a later end", "1", kAltEquals + kAltEquals, " 3 min.",
       kLowTime + kClear, kLowTime + kClear + kLowTime + kTimeUp, 179},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DoorRig rig(WithMinutes(c.minutes));
    const double pressed = rig.ClockMark(10) + 0.01;
    // All the keys of a case arrive together during the first wait, so the door has to act on them
    // without any byte from the caller.
    rig.TypeLocalAt(pressed, c.keys);
    if (c.endsAt < 0) rig.TypeAt(rig.ClockMark(20), "k");
    // For the end at 179 this types at 80 and 140, so no gap reaches 90 clock seconds. For the end
    // at 10 the loop types nothing.
    for (int at = 80; at < c.endsAt; at += 60) rig.TypeAt(rig.ClockMark(at), "k");  // no inactivity end
    std::string row, output;
    rig.OnEveryWait([&] {
      // Only the first wait at or after the key press is recorded; a row that is no longer empty
      // marks that as done.
      if (!row.empty() || rig.clock.ElapsedMs() < static_cast<long long>(pressed * 1000)) return;
      row = Row25(rig);
      output = rig.Output();
    });
    EXPECT_EQ(rig.Run([&](door::Door& d) {
      // A case with an end loops until the door ends the call, and Run gives 0. With -1 the script
      // returns after the caller's one key, and Run gives -1.
      do d.WaitKey();
      while (c.endsAt >= 0);
    }),
              c.endsAt < 0 ? -1 : 0);
    EXPECT_NE(row.find(c.rowAtOnce), std::string::npos) << row;
    EXPECT_EQ(output, c.outputAtOnce);
    EXPECT_EQ(rig.Output(), c.output);
    if (c.endsAt >= 0) {
      // An end at 10 means that the keys themselves used up the time, so it is measured from the
      // press. Otherwise the limit falls one clock second short of the full minutes: 3 * 60 - 1 =
      // 179.
      double end = c.endsAt == 10 ? pressed : rig.ClockMark(c.endsAt);
      EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, end + 55 / 18.2, 0.2);
    }
  }
}

TEST(SysopKeys, EndingKeys) {
  struct Case {
    const char* what;
    std::string keys;
    bool withLine;
    std::string output;  // what the caller gets after the opening form feed
    bool hangsUp;
    bool utf8 = false;   // the console is a UTF-8 terminal
  } cases[] = {
      {"ALT-R returns to the BBS", "\x1br", true, kExitReset, false},
      {"ALT-X returns to the BBS", "\x1bX", true, kExitReset, false},
      {"ALT-H hangs up", "\x1bh", true, "", true},
      {"ALT-H in local mode", "\x1bh", false, "", true},
      // A default xterm sends ALT plus a key as the key's character plus 128.
      {"ALT-R as UTF-8", "\xc3\xb2", true, kExitReset, false, true},
      {"ALT-X as UTF-8", "\xc3\xb8", true, kExitReset, false, true},
      {"ALT-H as UTF-8", "\xc3\xa8", true, "", true, true},
      {"ESC and a key still work on a UTF-8 terminal", "\x1bx", true, kExitReset, false, true},
  };
  for (const Case& c : cases) {
    RigOptions o;
    o.withLine = c.withLine;
    o.consoleUtf8 = c.utf8;
    DoorRig rig(o);
    rig.TypeLocal(c.keys);
    EXPECT_EQ(rig.Run([](door::Door& d) { d.WaitKey(); }), 0) << c.what;
    // Without a line there is no caller whose output could be compared, so only the status row is
    // checked.
    if (c.withLine) {
      EXPECT_EQ(rig.Output(), kClear + c.output) << c.what;
    }
    EXPECT_EQ(StatusShowed(rig, " Hanging Up..."), c.hangsUp) << c.what;
    EXPECT_TRUE(StatusShowed(rig, "  Returning to BBS...")) << c.what;
  }
}

TEST(SysopKeys, ChatAndTimeKeysAsUtf8) {
  RigOptions o;
  o.consoleUtf8 = true;
  DoorRig rig(o);
  // U+00AD is the minus sign's 0x2D plus 0x80, and U+00BD is the equals sign's 0x3D plus 0x80. The
  // three keys make 180 - 2 + 1 = 179 minutes.
  rig.TypeLocal("\xc2\xad\xc2\xad\xc2\xbd");  // ALT-minus twice, ALT-equals
  rig.TypeLocalAt(1, "\xc3\xa3");             // ALT-c
  // A lone ESC ends the chat, so that the caller's key at 3 seconds goes to the waiting script and
  // not into the chat.
  rig.TypeLocalAt(2, "\x1b");
  rig.TypeAt(3, "k");
  rig.Run([](door::Door& d) {
    d.WaitKey();
    d.PrintText(door::NumberText(d.MinutesLeft()));
  });
  EXPECT_NE(rig.Output().find("Sysop Chat Mode Entered..."), std::string::npos);
  EXPECT_EQ(rig.Output().substr(rig.Output().size() - 3), "179");
}

TEST(SysopKeys, OtherAltKeysAreDroppedAndPlainLocalKeysReachTheGame) {
  DoorRig rig;
  rig.TypeLocal("\x1bq" "a\x1b[A");
  std::string first, second;
  rig.Run([&](door::Door& d) {
    first = d.WaitKey();
    second = d.WaitKey();
  });
  EXPECT_EQ(first, "a");
  // The length is needed because the key begins with a zero byte, at which a plain C string would
  // end. The up arrow's three bytes thus arrive as one key, and ALT-q leaves nothing.
  EXPECT_EQ(second, std::string("\0H", 2));
}

TEST(SysopKeys, CallerBytesNeverReachThem) {
  DoorRig rig;
  // The literal is split after the first ESC because c is a hex digit and would otherwise be read
  // as part of the escape.
  rig.Type("\x1b" "c\x1bj\x1bh\x1b-");
  std::string keys;
  rig.Run([&](door::Door& d) {
    // Eight bytes were typed and each comes back as a key of its own, so ESC pairs from the caller
    // are not joined into sysop keys. The 180 minutes show that the last pair took no time away.
    for (int i = 0; i < 8; ++i) keys += d.WaitKey();
    d.PrintText(door::NumberText(d.MinutesLeft()));
  });
  EXPECT_EQ(keys, "\x1b" "c\x1bj\x1bh\x1b-");
  EXPECT_EQ(rig.Output(), kClear + "180");
}

TEST(Carrier, HangUpOfTheCallerEndsTheCall) {
  DoorRig rig;
  rig.HangUp();
  EXPECT_EQ(rig.Run([](door::Door& d) { d.WaitKey(); }), 0);
  EXPECT_EQ(rig.Output(), kClear + kExitReset);
  EXPECT_TRUE(StatusShowed(rig, "No Carrier, Communication Lost."));
  // A lost carrier ends the call after about 18 ticks, without the 55 ticks of a hang-up made by
  // the door.
  EXPECT_NEAR(rig.clock.ElapsedMs() / 1000.0, 18 / 18.2, 0.1);
}

TEST(Carrier, PlainCallerGetsNoColourResetAtTheEnd) {
  RigOptions o;
  o.facts.graphics = "";
  DoorRig rig(o);
  rig.HangUp();
  rig.Run([](door::Door& d) { d.WaitKey(); });
  // With graphics empty the opening clear is a bare form feed, and the closing reset is left out
  // whole, line ends included.
  EXPECT_EQ(rig.Output(), "\f");
}

TEST(Chat, BothSidesTypeInTheirColoursWhileTheClockStandsStill) {
  DoorRig rig(WithMinutes("30"));
  rig.TypeLocalAt(1, "\x1b" "c");
  // The arrow key also begins with ESC but must not end the chat, and it leaves nothing in the
  // echo. The caller's own ESC in the next line is likewise without effect.
  rig.TypeLocalAt(2, "Hi\x1b[A");
  rig.TypeAt(3, "yo\x1b");
  rig.TypeLocalAt(4, "\b\r");
  rig.TypeLocalAt(3000, "\x1b");  // longer than the 30 minutes left
  rig.TypeAt(3000.5, "k");
  rig.Run([](door::Door& d) {
    d.WaitKey();
    d.PrintText(door::NumberText(d.MinutesLeft()));
  });
  // The colour code is sent when the side typing changes, not for each character. The final "30"
  // shows that nearly 3000 seconds of chat were taken off neither the minutes nor the inactivity
  // count.
  EXPECT_EQ(rig.Output(),
            kClear + "\r\n\r\n\x1b[0m\x1b[1m\x1b[32mSysop Chat Mode Entered...\r\n"
            "\r\n\x1b[32mHello Test Caller, this is the Sysop.\r\n\r\n"
            "\x1b[36mHi\x1b[35myo\x1b[36m\b \b\r\n"
            "\x1b[32m\r\n\r\nSysop Chat Mode Ended.\r\n\r\n\x1b[0m"
            "30");
  const std::string& local = rig.ConsoleOutput();
  EXPECT_NE(local.find("\x1b[33m\xfe ESC to End Chat Mode"), std::string::npos);
  EXPECT_TRUE(StatusShowed(rig, "Paused   "));
}

// The wrapped word erased on the caller's screen: back, blank, back each.
std::string Erased(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) bytes += "\b \b";
  return bytes;
}

TEST(Chat, WordWrapAtEightyCharacters) {
  struct Case {
    const char* what;
    std::string typed;
    std::string tail;  // what follows the echo of the first 79 characters
  } cases[] = {
      {"word moves to the next line", std::string(75, 'a') + " bcde", "\b \b\b \b\b \b\r\nbcde"},
      {"a blank as the 80th character", std::string(70, 'a') + " " + std::string(8, 'b') + " ",
       Erased(8) + "\r\n" + std::string(8, 'b') + " "},
      {"no blank: the line starts again", std::string(80, 'a'), "\r\n"},
  };
  for (const Case& c : cases) {
    DoorRig rig;
    rig.TypeLocalAt(1, "\x1b" "c");
    rig.TypeLocalAt(2, c.typed);
    rig.TypeLocalAt(3, "\x1b");
    rig.Run([](door::Door& d) { d.WaitKey(); });
    std::string out = rig.Output();
    // The sysop's colour code is part of the search text, so the match begins where the echo
    // begins.
    std::string start = "\x1b[36m" + c.typed.substr(0, 79);
    std::size_t at = out.find(start);
    ASSERT_NE(at, std::string::npos) << c.what;
    std::string rest = out.substr(at + start.size());
    EXPECT_EQ(rest.substr(0, c.tail.size()), c.tail) << c.what;
    EXPECT_EQ(rest.substr(c.tail.size(), 5), "\x1b[32m") << c.what;  // then the chat ends
  }
}

TEST(Shell, RunsTheSysopsShellAndComesBack) {
  sleuther_test::TempDir dir;
  dir.Write("shell.sh", "#!/bin/sh\necho ran > \"$SLEUTHER_TEST_MARK\"\n");
  // The script needs its execute bit to be started as the shell.
  chmod(dir.File("shell.sh").c_str(), 0755);
  setenv("SHELL", dir.File("shell.sh").c_str(), 1);
  setenv("SLEUTHER_TEST_MARK", dir.File("mark").c_str(), 1);
  DoorRig rig;
  rig.TypeLocalAt(rig.ClockMark(50), "\x1bj");
  // Counted from the shell's return at 50, the key comes after 100 clock seconds: late enough for
  // one warning, too early for the hang-up. Counted from the start of the call, the hang-up would
  // have come before the key.
  rig.TypeAt(rig.ClockMark(150), "k");  // the inactivity count starts again after the shell
  rig.Run([](door::Door& d) {
    d.WaitKey();
    d.PrintText("back");
  });
  unsetenv("SLEUTHER_TEST_MARK");
  EXPECT_EQ(dir.Read("mark"), "ran\n");
  EXPECT_EQ(rig.Output(),
            kClear + "\r\n\r\n\x1b[31mThe Sysop has shelled to DOS...\r\n"
            "\r\n\x1b[1m\x1b[32m\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n\r\n\x1b[0m" +
                kIdleWarning + "back");
  EXPECT_NE(rig.ConsoleOutput().find("\x1b[0mDOS Shell Function:\r\n\r\nType <EXIT> to Return to DOOR"),
            std::string::npos);
}

// Chat and the shell leave the caller's colours normal (a reset for an
// ANSI caller, no code at all for a plain one), and the console's screen is
// written again whole from what the call shows: the shell's lines are gone.
TEST(BackFromSysop, NormalColoursAndTheConsoleRedrawnWhole) {
  sleuther_test::TempDir dir;
  dir.Write("shell.sh", "#!/bin/sh\necho the shell was here\n");
  chmod(dir.File("shell.sh").c_str(), 0755);
  setenv("SHELL", dir.File("shell.sh").c_str(), 1);
  struct Case {
    const char* what;
    bool shell, ansi;
    std::string endText;   // the caller's last bytes of the sysop's turn
    std::string leftBy;    // on the console, what the redraw must come after
  } cases[] = {
      {"chat, ANSI caller", false, true, "Sysop Chat Mode Ended.\r\n\r\n\x1b[0m", "Sysop Chat Mode Ended."},
      {"chat, plain caller", false, false, "Sysop Chat Mode Ended.\r\n\r\n", "Sysop Chat Mode Ended."},
      {"shell, ANSI caller", true, true, "Thanks for Waiting!\r\n\r\n\x1b[0m", "the shell was here"},
      {"shell, plain caller", true, false, "Thanks for Waiting!\r\n\r\n", "the shell was here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RigOptions o;
    if (!c.ansi) o.facts.graphics = "";
    DoorRig rig(o);
    if (c.shell) {
      rig.TypeLocalAt(1, "\x1bj");
    } else {
      rig.TypeLocalAt(1, "\x1b" "c");
      rig.TypeLocalAt(2, "\x1b");
    }
    rig.TypeAt(3, "k");
    rig.Run([](door::Door& d) {
      d.WaitKey();
      d.PrintText("after");
    });
    const std::string& out = rig.Output();
    // 5 is the length of "after". The comparison covers the very end of the output, so nothing may
    // stand between the end of the sysop's turn and the game's next text.
    EXPECT_EQ(out.substr(out.size() - c.endText.size() - 5), c.endText + "after");
    if (!c.ansi) {
      EXPECT_EQ(out.find('\x1b'), std::string::npos);
    }
    const std::string& local = rig.ConsoleOutput();
    std::size_t left = local.find(c.leftBy);
    ASSERT_NE(left, std::string::npos);
    // Attributes reset, scroll region reset, whole screen erased. The search starts at the sysop's
    // text because only a redraw that follows it counts.
    std::size_t redraw = local.find("\x1b[0m\x1b[r\x1b[2J", left);
    ASSERT_NE(redraw, std::string::npos) << "the whole screen written again";
    EXPECT_EQ(local.find("the shell was here", redraw), std::string::npos);
    EXPECT_NE(local.find("after", redraw), std::string::npos);
  }
  unsetenv("SHELL");
}

}  // namespace
