/*
 * Checks the hall-of-fame bulletins that WriteBulletins makes from the fame and last-winner files.
 * Each test works in its own WorkDir, puts the game files there, makes the out directory itself
 * where one is wanted, and then compares the text, ANSI and JSON forms. The output directory has
 * to exist before the call, as the last test shows by naming one that does not.
 */
#include "gamefiles/bulletins.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/gamefiles/work_dir.h"

namespace {

using sleuther_test::WorkDir;

TEST(Bulletins, FameAndLastWinnerInThreeForms) {
  WorkDir dir;
  ::mkdir("out", 0755);
  // The comma splits the third line into two entries, "Smith" and the rest. Byte 0x81 stays as it
  // is in the text form, but JSON needs UTF-8, so there it becomes C3 BC, the u with two dots of
  // code page 437.
  WorkDir::Put("FAME.DAT",
               "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n"
               "House Detective 12-20-2026 03:00:00\r\n"
               "Smith, Q \"O\" \x81\r\n");
  WorkDir::Put("lastwin.dat", " The House Detective won the last game on 12-20-2026 at 03:00:00 in 7 days.\r\n");
  ASSERT_TRUE(gamefiles::WriteBulletins("out").ok());

  EXPECT_EQ(WorkDir::Get("out/hall-of-fame.txt"),
            "HALL OF FAME\r\n\r\n"
            "Jane Doe 12-19-2026 21:04:11 in 6 days.\r\n"
            "House Detective 12-20-2026 03:00:00\r\n"
            "Smith\r\n"
            "Q \"O\" \x81\r\n"
            "\r\nLast winner: The House Detective won the last game on 12-20-2026 at 03:00:00 in 7 days.\r\n");

  std::string ansi = WorkDir::Get("out/hall-of-fame.ans");
  EXPECT_NE(ansi.find("\x1b[1;33mJane Doe 12-19-2026 21:04:11 in 6 days.\r\n"), std::string::npos);
  EXPECT_NE(ansi.find("\x1b[1;35mThe House Detective won"), std::string::npos);
  // The reset sequence is four bytes long, so its last occurrence must start four bytes before the
  // end.
  EXPECT_EQ(ansi.rfind("\x1b[0m"), ansi.size() - 4) << "ends with the colour reset";

  EXPECT_EQ(WorkDir::Get("out/hall-of-fame.json"),
            "{\n"
            "  \"hallOfFame\": [\n"
            "    \"Jane Doe 12-19-2026 21:04:11 in 6 days.\",\n"
            "    \"House Detective 12-20-2026 03:00:00\",\n"
            "    \"Smith\",\n"
            "    \"Q \\\"O\\\" \xC3\xBC\"\n"
            "  ],\n"
            "  \"lastWinner\": \"The House Detective won the last game on 12-20-2026 at 03:00:00 in 7 days.\"\n"
            "}\n");
  EXPECT_EQ(WorkDir::Get("lastwin.dat").substr(0, 4), " The") << "game files untouched";
}

// Names stored before drop-file names were cleaned may hold terminal
// commands; the bulletins reach BBS callers, so they carry the text alone.
TEST(Bulletins, StoredControlCharactersNeverReachTheBulletins) {
  WorkDir dir;
  ::mkdir("out", 0755);
  WorkDir::Put("fame.dat", "Evil\x1b[6n\x07 12-19-2026 21:04:11 in 6 days.\r\n");
  // ESC, BEL and 0x7F are dropped while the printable "]0;owned" stays. Byte 0x8E is a letter in
  // code page 437, so it is kept and becomes C3 84 in JSON.
  WorkDir::Put("lastwin.dat", "Evil\x1b]0;owned\x07\x7f\x8e won the last game.\r\n");
  ASSERT_TRUE(gamefiles::WriteBulletins("out").ok());
  EXPECT_EQ(WorkDir::Get("out/hall-of-fame.txt"),
            "HALL OF FAME\r\n\r\n"
            "Evil[6n 12-19-2026 21:04:11 in 6 days.\r\n"
            "\r\nLast winner: Evil]0;owned\x8e won the last game.\r\n");
  std::string ansi = WorkDir::Get("out/hall-of-fame.ans");
  EXPECT_NE(ansi.find("\x1b[1;33mEvil[6n 12-19"), std::string::npos);
  EXPECT_EQ(ansi.find("\x07"), std::string::npos);
  EXPECT_NE(WorkDir::Get("out/hall-of-fame.json").find("\"Evil]0;owned\xC3\x84 won the last game.\""),
            std::string::npos);
}

TEST(Bulletins, EmptyHallAndReplacement) {
  WorkDir dir;
  ::mkdir("out", 0755);
  WorkDir::Put("out/hall-of-fame.txt", "an older and much longer bulletin text\r\n");
  // The slash at the end of the directory name is accepted. Without game files the bulletins come
  // out empty, and the listing shows that none were created.
  ASSERT_TRUE(gamefiles::WriteBulletins("out/").ok());
  EXPECT_EQ(WorkDir::Get("out/hall-of-fame.txt"), "HALL OF FAME\r\n\r\n\r\nLast winner: \r\n");
  EXPECT_EQ(WorkDir::Get("out/hall-of-fame.json"),
            "{\n  \"hallOfFame\": [],\n  \"lastWinner\": \"\"\n}\n");
  EXPECT_EQ(WorkDir::Listing(), "out ");
}

TEST(Bulletins, MissingDirectoryIsReported) {
  WorkDir dir;
  gamefiles::Status s = gamefiles::WriteBulletins("nowhere");
  EXPECT_EQ(s.kind, gamefiles::Status::Kind::Failed);
  EXPECT_EQ(s.file, "nowhere/hall-of-fame.ans");
  EXPECT_FALSE(s.reason.empty());
}

}  // namespace
