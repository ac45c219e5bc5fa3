// setup.dat in, the configuration file out, and the time-limit rule.
#include "setup/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/visit_harness.h"

namespace {

using setup::SetupSettings;

// Runs each test inside a fresh directory, as the program runs inside the
// game directory.
class InGameDir : public ::testing::Test {
 protected:
  // Remember where the process was before moving, so that TearDown can go back. A failed ASSERT
  // here makes the framework skip the test body, so no case reads or writes files in the wrong
  // directory.
  void SetUp() override {
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    saved_ = buffer;
    ASSERT_EQ(::chdir(dir_.path().c_str()), 0);
  }
  // Runs before dir_ is destroyed, so the process has already left the directory by then.
  void TearDown() override { ASSERT_EQ(::chdir(saved_.c_str()), 0); }

  sleuther_test::TempDir dir_;
  std::string saved_;
};

// Text after the last line feed still counts as a line, but a final line feed opens no further
// one: "a" and "a\n" both give one line. Empty text gives no line at all, while "\n" gives one
// empty line.
TEST(SplitWholeLines, EndsLinesAtLineFeedDroppingOneCarriageReturn) {
  struct Case {
    const char* text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\r\n", {"a\r"}},
      {"a\rb\n", {"a\rb"}},
  };
  for (const Case& c : cases) {
    // PrintToString shows control characters as escapes, so a failing case's line ends can be read
    // in the message.
    EXPECT_EQ(setup::SplitWholeLines(c.text), c.lines) << "text: " << testing::PrintToString(c.text);
  }
}

// The empty third line must keep its place, or the 60 would land in ReservedLine. The last line
// needs no line end (the "45" case), and lines after the fourth are ignored.
TEST_F(InGameDir, ReadsTheFirstFourWholeLines) {
  struct Case {
    const char* content;
    SetupSettings expected;
  };
  const Case cases[] = {
      {"Sysop\r\nUnknown\r\n\r\n60\r\n", {"Sysop", "Unknown", "", "60"}},
      {"Sysop\nUnknown\n\n60\n", {"Sysop", "Unknown", "", "60"}},
      {"Sysop\nUnknown\nreserved\n45", {"Sysop", "Unknown", "reserved", "45"}},
      // Whole lines: commas, quotes and blanks are part of the values.
      {"  Jim, Jr.\r\n\"Bob\" Smith\r\n a,b \r\n30\r\n", {"  Jim, Jr.", "\"Bob\" Smith", " a,b ", "30"}},
      {"A\r\nB\r\nC\r\n20\r\nmore\r\nand more\r\n", {"A", "B", "C", "20"}},
  };
  for (const Case& c : cases) {
    dir_.Write("setup.dat", c.content);
    // A new object for each case, so values left from the case before cannot pass for a good read.
    SetupSettings read;
    gamefiles::Status status = setup::ReadSetupFile(read);
    ASSERT_TRUE(status.ok()) << status.reason;
    EXPECT_EQ(read.SysopFirstName, c.expected.SysopFirstName);
    EXPECT_EQ(read.SysopLastName, c.expected.SysopLastName);
    EXPECT_EQ(read.ReservedLine, c.expected.ReservedLine);
    EXPECT_EQ(read.TimeLimitMinutes, c.expected.TimeLimitMinutes);
  }
}

// On a file system that tells case apart, opening plain "setup.dat" would miss this file.
TEST_F(InGameDir, FindsSetupFileWhateverTheCaseOfItsName) {
  dir_.Write("SETUP.DAT", "Ann\r\nBee\r\n\r\n60\r\n");
  SetupSettings read;
  ASSERT_TRUE(setup::ReadSetupFile(read).ok());
  EXPECT_EQ(read.SysopFirstName, "Ann");
}

TEST_F(InGameDir, MissingOrShortSetupFileFailsNamingTheFile) {
  struct Case {
    std::optional<std::string> content;  // none: no file at all
    const char* why;
  };
  // The number of lines decides, not what they hold: in the last case 60 is a usable limit but
  // stands on line three, so the read must fail.
  const Case cases[] = {
      {std::nullopt, "missing"},
      {"", "empty"},
      {"Sysop\r\nUnknown\r\n\r\n", "three lines"},
      {"Sysop\nUnknown\n60", "three lines without the empty one"},
  };
  // Each round first removes the file of the round before, so that a case without content finds
  // none. In the first round there is nothing to remove, and the result of unlink is not looked
  // at.
  for (const Case& c : cases) {
    ::unlink("setup.dat");
    if (c.content) dir_.Write("setup.dat", *c.content);
    SetupSettings read;
    gamefiles::Status status = setup::ReadSetupFile(read);
    EXPECT_FALSE(status.ok()) << c.why;
    EXPECT_NE(status.file.find("setup.dat"), std::string::npos) << c.why << ": " << status.file;
    EXPECT_FALSE(status.reason.empty()) << c.why;
  }
}

TEST(TimeLimitFromAnswer, KeepsTenToNinetyAsTypedElseSixty) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  // The number at the front decides and the text is stored as typed, so "45abc" counts as 45 and
  // stays whole. The cases fit limits strictly between 9 and 91: "9.5" and "90.9" are kept, "9"
  // and "91" become "60".
  const Case cases[] = {
      {"10", "10"},   {"90", "90"},       {"45", "45"},   {"45abc", "45abc"},
      {" 30", " 30"}, {"9.5", "9.5"},     {"90.9", "90.9"},
      {"9", "60"},    {"91", "60"},       {"", "60"},     {"abc", "60"},
      {"0", "60"},    {"-45", "60"},      {"100", "60"},  {"x45", "60"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(setup::TimeLimitFromAnswer(c.typed), c.stored) << "typed: \"" << c.typed << "\"";
  }
}

TEST_F(InGameDir, WritesFourCrLfLinesUnderTheLowerCaseName) {
  SetupSettings settings{"Sysop", "Unknown", "", "60"};
  ASSERT_TRUE(setup::WriteConfigFile(settings).ok());
  EXPECT_EQ(dir_.Read("sleuther.cfg"), "Sysop\r\nUnknown\r\n\r\n60\r\n");
}

TEST_F(InGameDir, ReplacesAnExistingConfigFileOfAnyCase) {
  // Five lines stand here against four written, so the exact comparison below also proves that
  // nothing of the old file stays behind.
  dir_.Write("SLEUTHER.CFG", "old\r\nold\r\nold\r\n90\r\nand a fifth line\r\n");
  std::string longName(60, 'n');  // longer than its place on the form, written whole
  // The comma gets no quotes, and "45abc" goes out unchanged.
  SetupSettings settings{longName, "Last, First", "kept as read", "45abc"};
  ASSERT_TRUE(setup::WriteConfigFile(settings).ok());
  EXPECT_EQ(dir_.Read("SLEUTHER.CFG"), longName + "\r\nLast, First\r\nkept as read\r\n45abc\r\n");
  // The existing name is kept; a second file in lower case would leave two configurations side by
  // side.
  EXPECT_FALSE(dir_.Exists("sleuther.cfg"));
}

}  // namespace
