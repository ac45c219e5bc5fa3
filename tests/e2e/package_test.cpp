// The Debian package as `make package` builds it: its control fields and
// contents as dpkg-deb shows them, lintian's verdict, and the programs
// extracted from it making a game directory and playing a local visit
// there, as on a machine where the package was just installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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


// Splits at each newline. A newline at the very end adds no empty last line, so lines.back() is
// the last line really printed, and empty text gives an empty vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The package's path, built into the test build's own directory; empty
// with `why` set when it could not be built.
std::string BuildPackage(std::string& why) {
  // env puts JOBS=4 into the script's environment; the argument after the script is the directory
  // to build in.
  Ran built = RunProgram(SLEUTHER_SOURCE_DIR, {"env", "JOBS=4", std::string(SLEUTHER_SOURCE_DIR) + "/scripts/package",
                                               std::string(SLEUTHER_BUILD_DIR) + "/package-test"});
  std::vector<std::string> lines = Lines(built.output);
  // The script has to print the package's path as its last line: whatever follows it there would
  // be taken for the path and fail the file check. The test for no lines must come before
  // lines.back(), which is undefined on an empty vector.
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
  // Installed, never enabled: the maintainer scripts start nothing, they
  // only tell systemd of the units and clean up on removal.
  TempDir control;
  ASSERT_EQ(RunProgram("/", {"dpkg-deb", "--control", package, control.path()}).status, 0);
  for (const char* script : {"postinst", "prerm", "postrm"}) {
    ASSERT_TRUE(control.Exists(script)) << script;
    const std::string text = control.Read(script);
    for (const char* starts : {"systemctl enable", "systemctl start", "deb-systemd-helper enable",
                               "deb-systemd-invoke start", "deb-systemd-invoke restart"}) {
      EXPECT_EQ(text.find(starts), std::string::npos) << script << ": " << starts;
    }
  }
}

// Every path under `root` but dpkg's own database, sorted.
std::vector<std::string> Everything(const std::string& root) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string path = it->path().string().substr(root.size());
    if (path == "/var/lib/dpkg") {
      it.disable_recursion_pending();
      continue;
    }
    found.push_back(path + (it->is_directory() && !it->is_symlink() ? "/" : ""));
  }
  std::sort(found.begin(), found.end());
  return found;
}

// A sysop's life with the package in a root of its own: installed, the
// daily run's timer enabled for a game directory, removed, purged. After
// the removal no timer is left to start a program that is gone, and after
// the purge nothing of the package is left.
void ExpectRemovalToLeaveNothing(const std::string& package) {
  if (::geteuid() != 0) GTEST_SKIP() << "dpkg --root needs root";
  TempDir root;
  TempDir log;
  fs::create_directories(root.File("var/lib/dpkg/info"));
  fs::create_directories(root.File("var/lib/dpkg/updates"));
  root.Write("var/lib/dpkg/status", "");
  // The scripts run outside the root, told of it through DPKG_ROOT; the
  // libraries the programs need are the host's, not the root's.
  auto dpkg = [&](std::vector<std::string> action) {
    std::vector<std::string> command = {"dpkg", "--root=" + root.path(), "--log=" + log.File("dpkg.log"),
                                        "--force-script-chrootless", "--force-depends"};
    command.insert(command.end(), action.begin(), action.end());
    return RunProgram("/", command);
  };
  Ran installed = dpkg({"--install", package});
  ASSERT_EQ(installed.status, 0) << installed.output;
  ASSERT_TRUE(root.Exists("usr/bin/sleuther-nightly"));
  const std::string link = "etc/systemd/system/timers.target.wants/sleuther-nightly@srv-bbs-doors-sleuther.timer";
  if (HaveProgram("systemctl")) {
    Ran enabled = RunProgram("/", {"systemctl", "--root=" + root.path(), "enable",
                                   "sleuther-nightly@srv-bbs-doors-sleuther.timer"});
    ASSERT_EQ(enabled.status, 0) << enabled.output;
  } else {  // what the enable does
    fs::create_directories(fs::path(root.File(link)).parent_path());
    fs::create_symlink("/usr/lib/systemd/system/sleuther-nightly@.timer", root.File(link));
  }
  ASSERT_TRUE(fs::is_symlink(root.File(link)));

  Ran removed = dpkg({"--remove", "sleuther"});
  ASSERT_EQ(removed.status, 0) << removed.output;
  EXPECT_FALSE(fs::is_symlink(root.File(link))) << "the enabled timer is disabled";
  EXPECT_FALSE(fs::exists(root.File("etc/systemd/system/timers.target.wants")));
  EXPECT_FALSE(root.Exists("usr/bin/sleuther"));

  Ran purged = dpkg({"--purge", "sleuther"});
  ASSERT_EQ(purged.status, 0) << purged.output;
  // The empty directories the enable made above the wants directory may stay.
  const std::vector<std::string> left = {"/etc/", "/etc/systemd/", "/etc/systemd/system/", "/var/", "/var/lib/"};
  std::vector<std::string> everything = Everything(root.path());
  everything.erase(std::remove_if(everything.begin(), everything.end(),
                                  [&](const std::string& p) { return p.rfind("/var/lib/dpkg", 0) == 0; }),
                   everything.end());
  EXPECT_EQ(everything, left);
  Ran status = dpkg({"--status", "sleuther"});
  EXPECT_NE(status.status, 0) << "dpkg knows nothing of it: " << status.output;
}

void ExpectNoLintianErrors(const std::string& package) {
  Ran lint = RunProgram("/", {"lintian", package});
  EXPECT_EQ(lint.status, 0) << lint.output;
  // rfind with position 0 looks only at the start of the line, so this names each error lintian
  // reports, and warnings pass.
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
  {
    SCOPED_TRACE("installed, a timer enabled, removed and purged");
    ExpectRemovalToLeaveNothing(package);
  }
}

}  // namespace
}  // namespace sleuther_test
