/*
 * Checks how text is split into items and how lines are written, appended and read back. The
 * splitting cases work on strings alone. Each file test makes a WorkDir first and then uses bare
 * file names in it. Written files are compared byte for byte, so a wrong line end fails the test,
 * and several names differ in case from the file on disk.
 */
#include "gamefiles/line_file.h"

#include <gtest/gtest.h>

#include "tests/gamefiles/work_dir.h"

namespace {

using Items = std::vector<std::string>;
using sleuther_test::WorkDir;

TEST(SplitItems, FollowsTheItemRule) {
  struct Case {
    const char* what;
    std::string text;
    // A line end closes an item, while a comma also promises another: "a\r\nb\r\n" gives two
    // items, but "a," gives "a" and an empty one. After a closing quote, everything up to the next
    // comma or line end is dropped, so "\"ab\"junk, c" gives "ab" and "c".
    Items items;
  } cases[] = {
      {"nothing", "", {}},
      {"leading blanks skipped", " 5\r\n", {"5"}},
      {"no final line end", " 5", {"5"}},
      {"trailing blanks kept", "Hard Disk  \r\n", {"Hard Disk  "}},
      {"lines of CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lines of LF only", "a\nb\n", {"a", "b"}},
      {"empty lines are empty items", "a\r\n\r\n\r\nb\r\n", {"a", "", "", "b"}},
      {"one empty line", "\r\n", {""}},
      {"a blank-only line is empty", "   \r\nx\r\n", {"", "x"}},
      {"comma ends an item", "Smith, John\r\nnext\r\n", {"Smith", "John", "next"}},
      {"comma at line end", "a,\r\nb\r\n", {"a", "", "b"}},
      {"comma at the end of the text", "a,", {"a", ""}},
      {"quoted item then a comma at the end", "\"a\",", {"a", ""}},
      {"quoted item keeps commas", "\"Smith, John\"\r\n", {"Smith, John"}},
      {"quoted item keeps leading blanks", "  \"  x\"\r\n", {"  x"}},
      {"rest of a quoted line skipped", "\"ab\" tail\r\nnext\r\n", {"ab", "next"}},
      {"after a quote, a comma starts the next item", "\"ab\"junk, c\r\n", {"ab", "c"}},
      {"unclosed quote runs to its line end", "\"abc\r\nd\r\n", {"abc", "d"}},
      {"lone CR is data", "a\rb\r\n", {"a\rb"}},
      {"only one CR dropped", "a\r\r\n", {"a\r"}},
      {"quote inside an item is data", "say \"hi\"\r\n", {"say \"hi\""}},
  };
  for (const Case& c : cases) EXPECT_EQ(gamefiles::SplitItems(c.text), c.items) << c.what;
}

TEST(LineFile, WriteLinesEndsEachLineInCrLf) {
  WorkDir dir;
  ASSERT_TRUE(gamefiles::WriteLines("count.dat", {" 6"}).ok());
  EXPECT_EQ(WorkDir::Get("count.dat"), " 6\r\n");
  // Empty items still get their line, so BFH stays on the second one; an empty list, below, leaves
  // a file of no bytes.
  ASSERT_TRUE(gamefiles::WriteLines("wea.dat", {"", "BFH", ""}).ok());
  EXPECT_EQ(WorkDir::Get("wea.dat"), "\r\nBFH\r\n\r\n");
  ASSERT_TRUE(gamefiles::WriteLines("wea.dat", {}).ok());
  EXPECT_EQ(WorkDir::Get("wea.dat"), "");
}

TEST(LineFile, WriteLinesReplacesTheExistingFileWhateverItsCase) {
  WorkDir dir;
  // The old line is longer than the new one, so any bytes left over from it would show.
  WorkDir::Put("LASTWIN.DAT", "old winner line that is long\r\n");
  ASSERT_TRUE(gamefiles::WriteLines("lastwin.dat", {"new"}).ok());
  EXPECT_EQ(WorkDir::Get("LASTWIN.DAT"), "new\r\n");
  EXPECT_FALSE(WorkDir::Exists("lastwin.dat"));
  EXPECT_EQ(WorkDir::Listing(), "LASTWIN.DAT ");  // no temporary file left behind
}

TEST(LineFile, AppendLineCreatesAndGrows) {
  WorkDir dir;
  ASSERT_TRUE(gamefiles::AppendLine("fame.dat", "first").ok());
  ASSERT_TRUE(gamefiles::AppendLine("FAME.DAT", "second").ok());
  EXPECT_EQ(WorkDir::Get("fame.dat"), "first\r\nsecond\r\n");
}

TEST(LineFile, AppendLineAfterALastLineWithoutItsEnd) {
  WorkDir dir;
  WorkDir::Put("fame.dat", "typed by hand");
  // Without a line end added first, the two would join into "typed by handwinner".
  ASSERT_TRUE(gamefiles::AppendLine("fame.dat", "winner").ok());
  EXPECT_EQ(WorkDir::Get("fame.dat"), "typed by hand\r\nwinner\r\n");
}

TEST(LineFile, ReadItems) {
  WorkDir dir;
  WorkDir::Put("ACCUSE.DAT", "BFH\r\nDiane Dec\r\nKitchen\r\n");
  Items items;
  ASSERT_TRUE(gamefiles::ReadItems("accuse.dat", 2, items).ok());
  EXPECT_EQ(items, (Items{"BFH", "Diane Dec"}));
  // The vector still holds two items here; a size of 3 shows that they are replaced, not added to.
  ASSERT_TRUE(gamefiles::ReadAllItems("accuse.dat", items).ok());
  EXPECT_EQ(items.size(), 3u);

  // Too few items is a failure, not a short result, and the status names the file as it is spelled
  // on disk.
  gamefiles::Status short_ = gamefiles::ReadItems("accuse.dat", 4, items);
  EXPECT_EQ(short_.kind, gamefiles::Status::Kind::Failed);
  EXPECT_EQ(short_.file, "ACCUSE.DAT");

  gamefiles::Status missing = gamefiles::ReadItems("count.dat", 1, items);
  EXPECT_EQ(missing.kind, gamefiles::Status::Kind::Failed);
  EXPECT_EQ(missing.file, "count.dat");
  EXPECT_FALSE(missing.reason.empty());
  EXPECT_FALSE(WorkDir::Exists("count.dat"));  // reading never creates
}

}  // namespace
