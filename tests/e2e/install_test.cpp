// The installed layout: `cmake --install` of this build into a fresh
// prefix puts only names of the game's own on the PATH, then the installed
// sleuther-newgame makes a game directory where the installed sleuther's
// check finds nothing wrong and a win finds the new-mystery program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;


// Binary mode keeps CR LF pairs as they stand, which the .dat and .cfg comparisons below rely on.
// A file that cannot be opened reads as "", the same as an empty one, so a test that must tell the
// two apart checks first that the file exists.
std::string FileBytes(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// The regular-file test is needed because a directory that may be entered also passes access()
// with X_OK.
bool IsExecutableFile(const fs::path& path) {
  return fs::is_regular_file(path) && ::access(path.c_str(), X_OK) == 0;
}

// gtest builds a new fixture for each test, so each has its own prefix and its own install, and a
// test may change or delete installed files without touching the others.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // `cmake --install` copies what is already built and builds nothing, so the build must be
    // complete before these tests run. When the ASSERT fails, gtest skips the test body, and no
    // test goes on with a half-filled prefix.
    Ran ran = RunProgram(prefix_.path(), {"cmake", "--install", SLEUTHER_BUILD_DIR, "--prefix", prefix_.path()});
    ASSERT_EQ(ran.status, 0) << ran.output;
  }
  // The argument must not begin with a slash: joining an absolute path with operator/ drops the
  // left side, so "/bin/sleuther" would name the system's own directory instead of the prefix.
  fs::path Installed(const std::string& relative) const { return fs::path(prefix_.path()) / relative; }

  TempDir prefix_;
};

TEST_F(InstallTest, PutsTheProgramsDataManualsAndGuidesInTheirPlaces) {
  const std::vector<std::string> programs = {"sleuther",         "sleuinst",       "sleuther-restart",
                                             "sleuther-nightly", "sleuther-admin", "sleuther-newgame",
                                             "sleuther-rlogin-connect"};
  for (const std::string& program : programs) {
    EXPECT_TRUE(IsExecutableFile(Installed("bin/" + program))) << program;
  }
  // Nothing with a name another package could own: no restart, no nightly.
  for (const auto& entry : fs::directory_iterator(Installed("bin"))) {
    std::string name = entry.path().filename().string();
    // rfind with position 0 tries only the start of the name, which makes it a prefix test:
    // "sleuther-nightly" passes and "nightly" fails. The two names without the hyphen have to be
    // listed apart.
    EXPECT_TRUE(name == "sleuther" || name == "sleuinst" || name.rfind("sleuther-", 0) == 0) << name;
  }
  const fs::path source = SLEUTHER_SOURCE_DIR;
  for (const char* name : {"welcome.ans", "welcome.asc", "whotext.doc", "helptwo.txt", "setup.dat"}) {
    fs::path shipped = Installed(std::string("share/sleuther/") + name);
    // An ASSERT, since a missing file would otherwise go on to the comparison as an empty string.
    ASSERT_TRUE(fs::is_regular_file(shipped)) << name;
    EXPECT_EQ(FileBytes(shipped), FileBytes(source / "data" / name)) << name;
  }
  for (const char* page : {"man6/sleuther.6", "man6/sleuther-restart.6", "man8/sleuinst.8", "man8/sleuther-nightly.8",
                           "man8/sleuther-admin.8", "man8/sleuther-newgame.8", "man8/sleuther-rlogin-connect.8"}) {
    EXPECT_TRUE(fs::is_regular_file(Installed(std::string("share/man/") + page))) << page;
  }
  // The expected guides are read from the source tree, so a new .md file directly in docs must be
  // installed too, with no list to extend here. Subdirectories are not entered.
  for (const auto& guide : fs::directory_iterator(source / "docs")) {
    if (guide.path().extension() != ".md") continue;
    fs::path installed = Installed("share/doc/sleuther") / guide.path().filename();
    EXPECT_TRUE(fs::is_regular_file(installed)) << installed;
  }
  for (const char* doc : {"README.md", "LICENSE"}) {
    EXPECT_TRUE(fs::is_regular_file(Installed("share/doc/sleuther") / doc)) << doc;
  }
  // Every relative link of the installed README and guides leads to a file
  // beside them.
  int links = 0;
  for (const auto& doc : fs::directory_iterator(Installed("share/doc/sleuther"))) {
    if (doc.path().extension() != ".md") continue;
    const std::string text = FileBytes(doc.path());
    for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      // With "[a](b.md#c)", at is 2 and the closing parenthesis is at 10, so 6 characters from
      // position 4 give "b.md#c"; the next line cuts that to "b.md". Without a '#', find returns
      // npos and the whole target stays.
      std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
      target = target.substr(0, target.find('#'));
      // A target that is empty by now pointed within its own page, such as "#setup", and one with
      // "://" leads to another site; neither names a file to look for.
      if (target.empty() || target.find("://") != std::string::npos) continue;
      ++links;
      EXPECT_TRUE(fs::is_regular_file(doc.path().parent_path() / target)) << doc.path() << ": " << target;
    }
  }
  // Without this count the loop above would pass even if it found no links. At least 8 must have
  // been checked.
  EXPECT_GT(links, 7) << "the README links to the guides";
  // The daily run's units, naming the installed program.
  std::string service = FileBytes(Installed("lib/systemd/system/sleuther-nightly@.service"));
  // The prefix is a temporary directory first named at install time, so this matches only if the
  // install writes the path into the unit. The closing newline makes it the whole command, with no
  // arguments after it.
  EXPECT_NE(service.find("ExecStart=" + Installed("bin/sleuther-nightly").string() + "\n"), std::string::npos)
      << service;
  EXPECT_TRUE(fs::is_regular_file(Installed("lib/systemd/system/sleuther-nightly@.timer")));
  // The door game server's, likewise.
  std::string rlogin = FileBytes(Installed("lib/systemd/system/sleuther-rlogin@.service"));
  EXPECT_NE(rlogin.find("ExecStart=" + Installed("bin/sleuther").string() + " --rlogin\n"), std::string::npos)
      << rlogin;
  EXPECT_TRUE(fs::is_regular_file(Installed("lib/systemd/system/sleuther-rlogin.socket")));
}

// Each program's --help names the programs as they are installed.
TEST_F(InstallTest, HelpTextsUseTheInstalledNames) {
  struct Case {
    const char* program;
    const char* shown;
  };
  // The space or bracket after the name keeps "sleuther" from matching a longer name such as
  // "sleuther-restart". The sleuinst row looks for the name of another program that its help
  // mentions, not for a usage line.
  for (const Case& c : {Case{"sleuther", "Usage: sleuther ["}, Case{"sleuther-restart", "Usage: sleuther-restart "},
                        Case{"sleuther-nightly", "Usage: sleuther-nightly "},
                        Case{"sleuther-admin", "Usage: sleuther-admin "},
                        Case{"sleuther-newgame", "Usage: sleuther-newgame "}, Case{"sleuinst", "sleuther-restart"},
                        Case{"sleuther-rlogin-connect", "Usage: sleuther-rlogin-connect "}}) {
    Ran ran = RunProgram(prefix_.path(), {Installed(std::string("bin/") + c.program).string(), "--help"});
    EXPECT_EQ(ran.status, 0) << c.program << "\n" << ran.output;
    EXPECT_NE(ran.output.find(c.shown), std::string::npos) << c.program << "\n" << ran.output;
  }
}

TEST_F(InstallTest, ManualPagesFormatWithoutWarnings) {
  if (!HaveProgram("groff")) GTEST_SKIP() << "groff is not installed (apt-get install groff-base)";
  for (const auto& entry : fs::recursive_directory_iterator(Installed("share/man"))) {
    if (!entry.is_regular_file()) continue;
    // -z suppresses the formatted page and -ww turns on every warning, so whatever is left in the
    // output is a complaint. The output is compared as well as the status because groff can warn
    // and still exit with 0.
    Ran ran = RunProgram(prefix_.path(), {"groff", "-man", "-Tutf8", "-ww", "-z", entry.path().string()});
    EXPECT_EQ(ran.status, 0) << entry.path();
    EXPECT_EQ(ran.output, "") << entry.path();
  }
}

TEST_F(InstallTest, NewGameMakesADirectoryWhereAVisitCanStart) {
  const std::string game = Installed("srv/sleuther").string();
  Ran made = RunProgram(prefix_.path(), {Installed("bin/sleuther-newgame").string(), game});
  ASSERT_EQ(made.status, 0) << made.output;

  Ran check = RunProgram(game, {Installed("bin/sleuther").string(), "--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No problems: a visit can start here."), std::string::npos) << check.output;
  // A win's new mystery comes from the installed sleuther-restart beside sleuther.
  EXPECT_NE(check.output.find("restart: " + Installed("bin/sleuther-restart").string()), std::string::npos)
      << check.output;

  // A second run (after an upgrade) keeps the game and the sysop's own files.
  std::ofstream(fs::path(game) / "sleuther.cfg", std::ios::binary) << "Ann\r\nSysop\r\n\r\n25\r\n";
  // The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
  // before the next program runs.
  std::ofstream(fs::path(game) / "welcome.ans", std::ios::binary) << "Our own welcome. Press C";
  // Taken before the second run, so that the comparison below shows whether that run dealt a new
  // mystery.
  const std::string mystery = FileBytes(fs::path(game) / "accuse.dat");
  made = RunProgram(prefix_.path(), {Installed("bin/sleuther-newgame").string(), game});
  ASSERT_EQ(made.status, 0) << made.output;
  EXPECT_EQ(FileBytes(fs::path(game) / "sleuther.cfg"), "Ann\r\nSysop\r\n\r\n25\r\n");
  EXPECT_EQ(FileBytes(fs::path(game) / "welcome.ans"), "Our own welcome. Press C");
  EXPECT_EQ(FileBytes(fs::path(game) / "accuse.dat"), mystery);
  check = RunProgram(game, {Installed("bin/sleuther").string(), "--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  // The 25 is the fourth line of the sleuther.cfg written above, so this also shows that the check
  // reads the sysop's file.
  EXPECT_NE(check.output.find("time limit 25 minutes"), std::string::npos) << check.output;
}

// The installed daily run finds the installed new-mystery program when the
// House Detective wins.
TEST_F(InstallTest, AWinOfTheInstalledDailyRunStartsANewMystery) {
  const std::string game = Installed("srv/sleuther").string();
  ASSERT_EQ(RunProgram(prefix_.path(), {Installed("bin/sleuther-newgame").string(), game}).status, 0);
  // Any day but 1 would do: the last check needs to see the count go back.
  std::ofstream(fs::path(game) / "count.dat", std::ios::binary) << " 12\r\n";
  std::ofstream(fs::path(game) / "accuse.dat", std::ios::binary) << "BFH\r\nDiane Dec\r\nPantry\r\n";
  std::string weapons, suspects;
  // Every line names the same weapon and suspect as accuse.dat, so the win does not depend on
  // which of the 11 lines is read.
  for (int i = 0; i < 11; ++i) {
    weapons += "BFH\r\n";
    suspects += "Diane Dec\r\n";
  }
  std::ofstream(fs::path(game) / "weapon.dat", std::ios::binary) << weapons;
  std::ofstream(fs::path(game) / "suspect.dat", std::ios::binary) << suspects;
  Ran ran = RunProgram(game, {Installed("bin/sleuther-nightly").string()});
  EXPECT_EQ(ran.status, 0) << ran.output;
  EXPECT_NE(ran.output.find("House Detective Wins Again!!!!"), std::string::npos) << ran.output;
  EXPECT_EQ(FileBytes(fs::path(game) / "count.dat"), " 1\r\n") << "the new mystery starts at day 1";
}

// A directory that holds a game: sleuther-newgame copies what is missing,
// refreshes the display and help files when asked, and starts a new mystery
// only with --new-mystery, saying what it resets.
TEST_F(InstallTest, NewGameNeverOverwritesAGame) {
  // One row is one second run of sleuther-newgame over a game already played. The options go
  // between the program and the directory, newMystery picks the set of expectations at the end of
  // the loop, and says is text the output must contain.
  struct Case {
    const char* what;
    std::vector<std::string> options;
    bool newMystery;
    std::string welcome;  // welcome.ans afterwards: "ours" or "shipped"
    std::string says;
  } cases[] = {
      {"again after an upgrade", {}, false, "ours", "holds a game: its mystery, players, teams and notes are kept."},
      {"--refresh-files", {"--refresh-files"}, false, "shipped", "Copied into "},
      {"--new-mystery", {"--new-mystery"}, true, "ours", "every player back in the Foyer with a clean notebook"},
  };
  const std::string shipped = FileBytes(Installed("share/sleuther/welcome.ans"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The rows share one prefix, so each needs a directory of its own: srv/kept without options,
    // srv/new for a new mystery, srv/fresh for the rest. A further row with options but no new
    // mystery would land in srv/fresh again and need another name.
    const fs::path game = Installed(std::string("srv/") + (c.newMystery ? "new" : c.options.empty() ? "kept" : "fresh"));
    ASSERT_EQ(RunProgram(prefix_.path(), {Installed("bin/sleuther-newgame").string(), game.string()}).status, 0);
    // What a few days of play leave, and an old DOS name for a shipped file.
    std::ofstream(game / "players.dat", std::ios::binary) << std::string(116, 'P');
    // Runs of one letter are easy to recognise afterwards: any rewriting of the file shows in the
    // comparison.
    std::ofstream(game / "teams.dat", std::ios::binary) << std::string(42, 'T');
    std::ofstream(game / "messages.dat", std::ios::binary) << std::string(299, 'M');
    std::ofstream(game / "count.dat", std::ios::binary) << " 9\r\n";
    std::ofstream(game / "welcome.ans", std::ios::binary) << "Our own welcome. Press C";
    std::ofstream(game / "sleuther.cfg", std::ios::binary) << "Ann\r\nSysop\r\n\r\n25\r\n";
    // This leaves only the upper-case name, so a lower-case file found after the run could only be
    // a second copy. The check needs a file system that tells case apart.
    fs::rename(game / "welcome.asc", game / "WELCOME.ASC");
    fs::remove(game / "whotext.doc");
    struct stat mystery {};
    // The inode number is kept rather than the contents, because a new mystery could happen to
    // have the same bytes as the old one. This counts on a new mystery arriving as a new file,
    // since rewriting in place keeps the number.
    ASSERT_EQ(::stat((game / "accuse.dat").c_str(), &mystery), 0);
    const std::string teams = FileBytes(game / "teams.dat");

    std::vector<std::string> command = {Installed("bin/sleuther-newgame").string()};
    // For the last row the command becomes sleuther-newgame, --new-mystery, then the path of
    // srv/new.
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.push_back(game.string());
    Ran ran = RunProgram(prefix_.path(), command);
    ASSERT_EQ(ran.status, 0) << ran.output;
    EXPECT_NE(ran.output.find(c.says), std::string::npos) << ran.output;
    EXPECT_EQ(FileBytes(game / "welcome.ans"), c.welcome == "ours" ? "Our own welcome. Press C" : shipped);
    EXPECT_TRUE(fs::exists(game / "whotext.doc")) << "a missing file is copied";
    EXPECT_FALSE(fs::exists(game / "welcome.asc")) << "WELCOME.ASC is the same file";
    EXPECT_EQ(FileBytes(game / "sleuther.cfg"), "Ann\r\nSysop\r\n\r\n25\r\n");
    EXPECT_EQ(FileBytes(game / "messages.dat"), std::string(299, 'M')) << "notes are always kept";
    struct stat after {};
    ASSERT_EQ(::stat((game / "accuse.dat").c_str(), &after), 0);
    if (c.newMystery) {
      EXPECT_NE(after.st_ino, mystery.st_ino) << "a new mystery";
      EXPECT_EQ(FileBytes(game / "count.dat"), " 1\r\n");
      // Only a difference is asked for here, while the other rows must keep teams.dat byte for
      // byte.
      EXPECT_NE(FileBytes(game / "teams.dat"), teams);
    } else {
      EXPECT_EQ(after.st_ino, mystery.st_ino) << "the mystery is kept";
      EXPECT_EQ(FileBytes(game / "count.dat"), " 9\r\n");
      EXPECT_EQ(FileBytes(game / "players.dat"), std::string(116, 'P'));
      EXPECT_EQ(FileBytes(game / "teams.dat"), teams);
    }
  }
}

TEST_F(InstallTest, NewGameTellsItsVersion) {
  Ran ran = RunProgram(prefix_.path(), {Installed("bin/sleuther-newgame").string(), "--version"});
  EXPECT_EQ(ran.status, 0);
  // Compared whole, so the output must be this one line with nothing before or after it.
  EXPECT_EQ(ran.output, std::string("sleuther-newgame ") + SLEUTHER_VERSION + "\n");
}

TEST_F(InstallTest, NewGameRefusesWithoutADirectory) {
  Ran ran = RunProgram(prefix_.path(), {Installed("bin/sleuther-newgame").string()});
  // The same status that newgame_hosts_test.cpp expects for an unknown --host value.
  EXPECT_EQ(ran.status, 2);
  EXPECT_NE(ran.output.find("Usage: sleuther-newgame"), std::string::npos) << ran.output;
}

}  // namespace
}  // namespace sleuther_test
