/*
 * Checks how the caller's output is rewritten for a 24-row window on the local screen. Translate
 * passes text on and holds an escape sequence until its last byte, then passes, changes or drops
 * it. The object keeps the held bytes, the open cursor save and the damage mark between calls.
 */
#include "door/local_echo.h"

#include <gtest/gtest.h>

namespace {

TEST(LocalEcho, UnfinishedSequenceIsHeldUntilItEnds) {
  door::LocalEcho echo(24);
  EXPECT_EQ(echo.Translate("Hello \x1b["), "Hello ");
  EXPECT_TRUE(echo.Holding());
  EXPECT_EQ(echo.Translate("3"), "");
  EXPECT_EQ(echo.Translate("2mWorld"), "\x1b[32mWorld");
  EXPECT_FALSE(echo.Holding());
}

// A row beyond the window is cut to 24 and the column is kept: 25;10 becomes 24;10.
TEST(LocalEcho, Translations) {
  struct Case {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"backspace erases", "ab\b", "ab\b \b"},
      {"code page 437 stays bytes (the console translates)", "\xb0\xfe", "\xb0\xfe"},
      {"ASCII unchanged", "a\r\n\a", "a\r\n\a"},
      {"row 25 kept in the window", "\x1b[25;10H", "\x1b[24;10H"},
      {"row 24 unchanged", "\x1b[24;1H", "\x1b[24;1H"},
      {"HVP too", "\x1b[30f", "\x1b[24f"},
      {"scroll region from the stream dropped", "\x1b[1;25rX", "X"},
      {"full reset dropped", "\x1b" "cX", "X"},
      {"broken sequence dropped, byte kept", "\x1b[3\rX", "\rX"},
      {"colours pass", "\x1b[1;33;44m", "\x1b[1;33;44m"},
  };
  for (const Case& c : cases) {
    door::LocalEcho echo(24);
    EXPECT_EQ(echo.Translate(c.in), c.out) << c.what;
  }
}

TEST(LocalEcho, CursorSaveOfTheStreamIsTracked) {
  door::LocalEcho echo(24);
  echo.Translate("\x1b[s");
  EXPECT_TRUE(echo.SaveOpen());
  echo.Translate("text\x1b[u");
  EXPECT_FALSE(echo.SaveOpen());
}

TEST(LocalEcho, EraseMarksTheStatusAreaDamaged) {
  door::LocalEcho echo(24);
  echo.Translate("\x1b[2J");
  EXPECT_TRUE(echo.TakeStatusDamaged());
  // Reading the mark also clears it, so the second call finds nothing.
  EXPECT_FALSE(echo.TakeStatusDamaged());
}

}  // namespace
