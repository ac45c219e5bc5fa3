/*
 * Checks the door's text helpers on fixed values, with no line or console involved. The larger
 * tests walk a table of inputs and expected results and print the input of a row that fails; the
 * others call the helper directly. No test depends on another, so a new case is just one more row
 * or line.
 */
#include "door/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ProperName, CapitalisesAfterBlankApostropheHyphenAndFullStop) {
  // The hex escapes stand in literals of their own because a following C would be read as another
  // hex digit. That row also shows that byte 0x8e does not start a word: COLE becomes cole.
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"JOHN O'BRIEN-SMITH", "John O'Brien-Smith"},
      {"mary-jane o'neil", "Mary-Jane O'Neil"},
      {"DR. WHO", "Dr. Who"},
      {"dr.who", "Dr.Who"},
      {"ends with a full stop.", "Ends With A Full Stop."},
      {"", ""},
      {"x", "X"},
      {"  two  blanks", "  Two  Blanks"},
      {"\x8e" "COLE", "\x8e" "cole"},  // bytes of code page 437 are not letters
  };
  for (const Case& c : cases) EXPECT_EQ(door::ProperName(c.in), c.out) << c.in;
}

TEST(WithoutControls, DropsCodesBelow32AndDeleteKeepsEverythingElse) {
  // Strings rather than char pointers, so that a row can hold a NUL byte; the explicit length of
  // 15 keeps the text after it.
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"Evil\x1b[6n\x1b]0;owned\x07", "Evil[6n]0;owned"},
      {"Save\x1b" "7Me\x1b[s", "Save7Me[s"},
      {"Back\bspace\x7f", "Backspace"},
      {std::string("Nul\0Tab\tCr\rLf\n\x1f", 15), "NulTabCrLf"},
      {" \x7e\x80\x8e" "cole \xe1\xff", " \x7e\x80\x8e" "cole \xe1\xff"},  // 32..126, 128..255 stay
      {"", ""},
      {"\x1b\x1b", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(door::WithoutControls(c.in), c.out) << c.in;
}

TEST(NumberText, DecimalWithoutBlanks) {
  EXPECT_EQ(door::NumberText(7), "7");
  EXPECT_EQ(door::NumberText(0), "0");
  EXPECT_EQ(door::NumberText(-12), "-12");
  EXPECT_EQ(door::NumberText(-32768), "-32768");
  EXPECT_EQ(door::NumberText(32767), "32767");
}

TEST(Upper, ChangesOnlyAsciiLetters) {
  std::string s = "abc xyz 123 \x84\xe1 ABC";
  door::UpperInPlace(s);
  EXPECT_EQ(s, "ABC XYZ 123 \x84\xe1 ABC");
  EXPECT_EQ(door::Upper("yN\r"), "YN\r");
}

TEST(ParseNumber, DecimalHexadecimalAndGarbage) {
  // A minus counts only directly before the digits, so "- 5" is 0, and a leading plus also gives
  // 0. Values too large for 32 bits stop at the nearest limit.
  struct Case {
    const char* in;
    int32_t out;
  } cases[] = {
      {"180", 180},      {"  45", 45},        {"-5", -5},        {"12abc", 12},
      {"abc", 0},        {"", 0},             {"  ", 0},         {"- 5", 0},
      {"&H1F", 31},      {"&HFF", 255},       {"  &h10", 16},    {"&", 0},
      {"&H", 0},         {"3545.00", 3545},   {"+7", 0},         {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(door::ParseNumber(c.in), c.out) << '"' << c.in << '"';
}

TEST(LeadingValue, NumberAtTheStart) {
  EXPECT_DOUBLE_EQ(door::LeadingValue("2.5"), 2.5);
  EXPECT_DOUBLE_EQ(door::LeadingValue("45abc"), 45);
  EXPECT_DOUBLE_EQ(door::LeadingValue("  3"), 3);
  EXPECT_DOUBLE_EQ(door::LeadingValue("-1.5x"), -1.5);
  EXPECT_DOUBLE_EQ(door::LeadingValue("abc"), 0);
  EXPECT_DOUBLE_EQ(door::LeadingValue(""), 0);
  EXPECT_DOUBLE_EQ(door::LeadingValue(".5"), 0.5);
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  // 2.5 and 3.5 are both needed: rounding halves up would give 3 and 4, dropping the fraction 2
  // and 3.
  EXPECT_EQ(door::RoundHalfEven(2.5), 2);
  EXPECT_EQ(door::RoundHalfEven(3.5), 4);
  EXPECT_EQ(door::RoundHalfEven(-2.5), -2);
  EXPECT_EQ(door::RoundHalfEven(2.4), 2);
  EXPECT_EQ(door::RoundHalfEven(2.6), 3);
  EXPECT_EQ(door::RoundHalfEven(0.5), 0);
  // Compares two huge values with each other, so the limit itself is not fixed here.
  EXPECT_EQ(door::RoundHalfEven(1e300), door::RoundHalfEven(1e299));  // clamped, no overflow
}

TEST(TrimRight, BlanksAndNulBytes) {
  EXPECT_EQ(door::TrimRight("Rob   "), "Rob");
  // The length is given so that the two NUL bytes reach the helper.
  EXPECT_EQ(door::TrimRight(std::string("Rob\0\0", 5)), "Rob");
  EXPECT_EQ(door::TrimRight("  Rob"), "  Rob");
  EXPECT_EQ(door::TrimRight("   "), "");
}

}  // namespace
