/*
 * Builds the door's message and setting tables from one made-up caller and compares them with
 * literal values, with ANSI colour codes and with plain ones. The tests share the same caller
 * facts, so a difference between the two message tables comes from the colour codes alone.
 */
#include <gtest/gtest.h>

#include "door/door.h"

namespace {

// The blanks around the name and its capitals exercise the clean-up: message 30 must read John
// O'Brien, with the capital after the apostrophe kept, and message 3 greets by that form.
door::CallerFacts Facts() {
  door::CallerFacts f;
  f.name = "  JOHN O'BRIEN ";
  f.speed = "2400 Baud";
  f.port = "2";
  f.graphics = "1";
  f.minutes = "45";
  return f;
}

TEST(DoorTables, MessagesForAnAnsiCaller) {
  door::DoorTables t = door::BuildDoorTables(Facts(), door::ColourCodes::Ansi());
  // An entry's position is its message number, so an added or dropped line shifts all later
  // checks. Location is not set in Facts, hence the default in message 31.
  const char* expected[38] = {
      "",
      "\r\n\r\n\x1b[0m\x1b[1m\x1b[32mSysop Chat Mode Entered...",
      "\x1b[33m\xfe ESC to End Chat Mode\r\n",
      "\r\n\x1b[32mHello John O'Brien, this is the Sysop.\r\n",
      "\x1b[36m",
      "\x1b[35m",
      "\x1b[32m\r\n\r\nSysop Chat Mode Ended.\r\n",
      "\x1b[31m\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.",
      "\x1b[31m\r\n**** User inactivity timeout, Hanging Up...\x1b[0m",
      "ERROR: ",
      "\x1b[0m\fPress S to Stop or P to Pause\r\n",
      "\x1b[0m\fPress P to Pause\r\n",
      "P",
      "S",
      " Hanging Up...",
      "No Carrier, Communication Lost.",
      "\r\n\r\nData file not found.\r\n",
      "  Returning to BBS...",
      "Exceeded  ",
      "\x1b[31m\r\n\r\n**** Time Limit Exceeded. Call Back Tomorrow ****\r\n\r\n",
      "\x1b[1m\x1b[32mMore \x1b[33mY\x1b[32m/\x1b[33mN\x1b[32m ? ",
      "Y",
      "N",
      "\x1b[0m\b\b\b\b\b\b\b\b\b\b\b\b",
      " \xfe Press [Esc] to Quit",
      "Paused   ",
      "\r\n\x1b[31mThe Sysop has shelled to DOS...",
      "\x1b[0mDOS Shell Function:\r\n\r\nType <EXIT> to Return to DOOR",
      "\x1b[1m\x1b[32m\r\nThe Sysop has Returned from DOS, Thanks for Waiting!",
      "\x1b[31m\r\n**** Warning: Less than 2 minutes remaining this call.\r\n",
      "John O'Brien",
      "Nowhere",
      "2400 Baud",
      "2",
      "1",
      "45",
      "Local Mode",
      " min. ",
  };
  for (int n = 1; n <= 37; ++n) EXPECT_EQ(t.messages[n], expected[n]) << "message " << n;
}

TEST(DoorTables, PlainCallerGetsNoEscapeSequences) {
  door::DoorTables t = door::BuildDoorTables(Facts(), door::ColourCodes::Plain());
  // Only escape sequences must go: message 10 keeps its form feed and message 23 its twelve
  // backspaces.
  for (int n = 1; n <= 37; ++n) EXPECT_EQ(t.messages[n].find('\x1b'), std::string::npos) << n;
  EXPECT_EQ(t.messages[20], "More Y/N ? ");
  EXPECT_EQ(t.messages[10], "\fPress S to Stop or P to Pause\r\n");
  EXPECT_EQ(t.messages[23], std::string(12, '\b'));
}

TEST(DoorTables, Settings) {
  door::DoorTables t = door::BuildDoorTables(Facts(), door::ColourCodes::Ansi());
  // Entry 0 is a placeholder that the loop skips.
  const int16_t expected[19] = {0, 55, 15, 120, 18, 72, 24, 1, 27, 1, 0, 5, 1, 120, 1, 0, 0, 1, 42};
  for (int n = 1; n <= 18; ++n) EXPECT_EQ(t.settings[n], expected[n]) << "setting " << n;
}

}  // namespace
