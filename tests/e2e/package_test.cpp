// The Debian package as `make package` builds it: its control fields and
// contents as dpkg-deb shows them, lintian's verdict, and the programs
// extracted from it making a game directory and playing a local visit
// there, as on a machine where the package was just installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "gamefiles/records.h"
#include "tests/support/terminal_program.h"
#include "tests/support/child_processes.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;


std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The package's path, built into the test build's own directory; empty
// with `why` set when it could not be built.
std::string BuildPackage(std::string& why) {
  Ran built = RunProgram(SLEUTHER_SOURCE_DIR, {"env", "JOBS=4", std::string(SLEUTHER_SOURCE_DIR) + "/scripts/package",
                                               std::string(SLEUTHER_BUILD_DIR) + "/package-test"});
  std::vector<std::string> lines = Lines(built.output);
  if (built.status != 0 || lines.empty() || !fs::is_regular_file(lines.back())) {
    why = built.output;
    return "";
  }
  return lines.back();
}

void ExpectDebiansLayout(const std::string& package) {
  Ran info = RunProgram("/", {"dpkg-deb", "--field", package, "Package", "Section", "Maintainer", "Depends"});
  ASSERT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("Package: sleuther\n"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Maintainer: The Sleuther developers <"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Depends: libc6"), std::string::npos) << info.output;

  Ran contents = RunProgram("/", {"dpkg-deb", "--contents", package});
  ASSERT_EQ(contents.status, 0) << contents.output;
  for (const char* path :
       {"./usr/bin/sleuther", "./usr/bin/sleuinst", "./usr/bin/sleuther-restart", "./usr/bin/sleuther-nightly",
        "./usr/bin/sleuther-admin", "./usr/bin/sleuther-newgame", "./usr/share/sleuther/welcome.ans",
        "./usr/share/sleuther/setup.dat", "./usr/share/man/man6/sleuther.6.gz",
        "./usr/share/man/man8/sleuther-admin.8.gz", "./usr/share/doc/sleuther/copyright",
        "./usr/share/doc/sleuther/changelog.gz", "./usr/share/doc/sleuther/README.md",
        "./usr/share/doc/sleuther/synchronet.md", "./usr/lib/systemd/system/sleuther-nightly@.service",
        "./usr/lib/systemd/system/sleuther-nightly@.timer", "./usr/lib/systemd/system/sleuther-rlogin.socket",
        "./usr/lib/systemd/system/sleuther-rlogin@.service"}) {
    EXPECT_NE(contents.output.find(std::string(path) + "\n"), std::string::npos) << path << "\n" << contents.output;
  }
  for (const char* generic : {"./usr/bin/restart\n", "./usr/bin/nightly\n"}) {
    EXPECT_EQ(contents.output.find(generic), std::string::npos) << generic;
  }
  // Installed, never enabled: no maintainer scripts start anything.
  Ran control = RunProgram("/", {"dpkg-deb", "--info", package});
  EXPECT_EQ(control.output.find("postinst"), std::string::npos) << control.output;
}

void ExpectNoLintianErrors(const std::string& package) {
  Ran lint = RunProgram("/", {"lintian", package});
  EXPECT_EQ(lint.status, 0) << lint.output;
  for (const std::string& line : Lines(lint.output)) EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
}

// What the README's two lines do after `apt install ./sleuther_*.deb`:
// sleuther-newgame DIR, then a local visit in DIR.
void ExpectTheProgramsToMakeAGameAndPlayAVisit(const std::string& package) {
  TempDir root;
  ASSERT_EQ(RunProgram("/", {"dpkg-deb", "--extract", package, root.path()}).status, 0);
  const std::string bin = root.File("usr/bin");
  EXPECT_EQ(root.Read("usr/share/doc/sleuther/copyright")
                .rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
            0u);
  EXPECT_NE(root.Read("usr/lib/systemd/system/sleuther-nightly@.service").find("ExecStart=/usr/bin/sleuther-nightly\n"),
            std::string::npos);
  EXPECT_NE(root.Read("usr/lib/systemd/system/sleuther-rlogin@.service").find("ExecStart=/usr/bin/sleuther --rlogin\n"),
            std::string::npos);

  const std::string game = root.File("srv/sleuther");
  Ran made = RunProgram(root.path(), {bin + "/sleuther-newgame", game});
  ASSERT_EQ(made.status, 0) << made.output;
  Ran check = RunProgram(game, {bin + "/sleuther", "--check"});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("restart: " + bin + "/sleuther-restart"), std::string::npos) << check.output;

  TerminalProgram visit(game, bin + "/sleuther");
  ASSERT_TRUE(UntilMenu(visit, 0)) << visit.output();
  std::size_t mark = visit.mark();
  visit.Send("Q");
  EXPECT_EQ(visit.Wait(), 0);
  EXPECT_TRUE(visit.Shows("Saving Data", mark));
  std::ifstream file(game + "/players.dat", std::ios::binary);
  std::string players((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_EQ(players.size(), gamefiles::PlayerRecord::kSize);
  EXPECT_EQ(players.substr(gamefiles::PlayerRecord::kNameOffset, 7), "Unknown");

  Ran admin = RunProgram("/", {bin + "/sleuther-admin", "-d", game, "players"});
  EXPECT_EQ(admin.status, 0) << admin.output;
  EXPECT_NE(admin.output.find("   1 Unknown "), std::string::npos) << admin.output;
}

// One test, so that the package is built once.
TEST(DebianPackage, BuiltCheckedAndRunFromItsFiles) {
  for (const char* tool : {"cpack", "dpkg-deb", "dpkg-buildflags", "dpkg-shlibdeps", "lintian"}) {
    if (!HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed (apt-get install dpkg-dev lintian)";
  }
  std::string why;
  const std::string package = BuildPackage(why);
  ASSERT_FALSE(package.empty()) << why;
  {
    SCOPED_TRACE("the layout");
    ExpectDebiansLayout(package);
  }
  {
    SCOPED_TRACE("lintian");
    ExpectNoLintianErrors(package);
  }
  {
    SCOPED_TRACE("the extracted programs");
    ExpectTheProgramsToMakeAGameAndPlayAVisit(package);
  }
}

}  // namespace
}  // namespace sleuther_test
