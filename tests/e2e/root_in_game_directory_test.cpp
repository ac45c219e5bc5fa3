// The programs run by root in a game directory that someone else can write:
// the BBS user's own directory (every program acts as that user), and a
// directory root owns that a group may write (refused, or with
// --allow-shared-dir trusted only as far as its links and programs are
// root's). What the directory's writer plants there never reaches a file of
// root's. Runs as root only: it makes a user of its own and removes it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/stress/prompt_driver.h"
#include "tests/support/child_processes.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = SLEUTHER_BUILD_DIR;
const std::string kSleuther = kBuild + "/sleuther";
const std::string kRestart = kBuild + "/restart";
const std::string kNightly = kBuild + "/nightly";
const std::string kAdmin = kBuild + "/sleuther-admin";
const std::string kSleuinst = kBuild + "/sleuinst";
const std::string kDropFile = std::string(SLEUTHER_SAMPLES_DIR) + "/dropfiles/synchronet-doorsys/DOOR.SYS";

// A user (and its group) made for the test and removed after it.
class TestUser {
 public:
  TestUser() : name_("sleutest" + std::to_string(::getpid() % 1000000)) {
    if (::geteuid() != 0 || !HaveProgram("useradd")) return;
    Ran made = RunProgram("/", {"useradd", "--system", "--no-create-home", "--user-group", "--shell",
                                "/usr/sbin/nologin", name_});
    if (made.status != 0) return;
    Ran id = RunProgram("/", {"id", "-u", name_});
    Ran gid = RunProgram("/", {"id", "-g", name_});
    if (id.status != 0 || gid.status != 0) return;
    uid_ = static_cast<uid_t>(std::stoul(id.output));
    gid_ = static_cast<gid_t>(std::stoul(gid.output));
    made_ = true;
  }
  ~TestUser() {
    if (made_) RunProgram("/", {"userdel", name_});
  }
  bool made() const { return made_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }
  // Everything under `path` becomes the user's, links included.
  void Own(const std::string& path) const {
    for (const auto& entry : fs::recursive_directory_iterator(path)) {
      ::lchown(entry.path().c_str(), uid_, gid_);
    }
    ::lchown(path.c_str(), uid_, gid_);
  }

 private:
  std::string name_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  bool made_ = false;
};

struct Facts {
  bool there = false;
  uid_t owner = 0;
  mode_t mode = 0;
  std::string content;
};

Facts FactsOf(const std::string& path) {
  Facts f;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return f;
  f.there = true;
  f.owner = st.st_uid;
  f.mode = st.st_mode;
  std::ifstream in(path, std::ios::binary);
  f.content.assign(std::istreambuf_iterator<char>(in), {});
  return f;
}

// The door's sysop lines go to standard error only when that is not the
// caller's line: standard output goes to /dev/null here.
std::vector<std::string> ErrorsOnly(const std::vector<std::string>& args) {
  std::vector<std::string> wrapped = {"/bin/sh", "-c", "exec \"$@\" 2>&1 >/dev/null", "sh"};
  wrapped.insert(wrapped.end(), args.begin(), args.end());
  return wrapped;
}

class RootInGameDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root";
    if (!user_.made()) GTEST_SKIP() << "cannot make a user with useradd";
    // Root's own file, in a directory only root may enter.
    ::chmod(vault_.path().c_str(), 0700);
    vault_.Write("secret", "root's own\n");
    ::chmod(vault_.File("secret").c_str(), 0600);
    before_ = FactsOf(vault_.File("secret"));
  }

  // The directory as its owner leaves it: the user's, the user's links.
  void PlantLink(const std::string& name, const std::string& target) {
    fs::remove(game_.File(name));
    fs::create_symlink(target, game_.File(name));
    ::lchown(game_.File(name).c_str(), user_.uid(), user_.gid());
  }

  void ExpectVaultUntouched() {
    Facts after = FactsOf(vault_.File("secret"));
    EXPECT_EQ(after.content, before_.content);
    EXPECT_EQ(after.owner, 0u);
    EXPECT_EQ(after.mode, before_.mode);
    EXPECT_FALSE(fs::exists(vault_.File("new"))) << "a file was made through a dangling link";
  }

  TestUser user_;
  GameDir game_;
  TempDir vault_;
  Facts before_;
};

struct PlantedLink {
  const char* name;
  const char* target;  // in the vault
  std::vector<std::string> program;
};

const std::vector<PlantedLink> kPlantedLinks = {
    {".sleuther.lock", "secret", {kSleuther, "--check"}},
    {".sleuther.lock", "secret", {kRestart}},
    {".sleuther.lock", "new", {kRestart}},
    {"players.dat", "secret", {kRestart}},
    {"players.dat", "secret", {kSleuther, "--check"}},
    {"count.dat", "secret", {kNightly}},
    {"lastwin.dat", "secret", {kAdmin, "mystery"}},
};

// Journal temporaries planted for the process ids the next programs may get.
void PlantJournalTemporaries(const std::string& dir, const std::string& target, uid_t uid, gid_t gid) {
  for (pid_t pid = ::getpid(); pid < ::getpid() + 400; ++pid) {
    std::string name = dir + "/.sleuther.commit." + std::to_string(pid) + ".tmp";
    fs::create_symlink(target, name);
    ::lchown(name.c_str(), uid, gid);
  }
}

TEST_F(RootInGameDirectory, TheOwnersLinksNeverReachRootsFiles) {
  user_.Own(game_.path());
  for (const PlantedLink& c : kPlantedLinks) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target + " for " + c.program[0]);
    std::string was = game_.Exists(c.name) ? game_.Read(c.name) : "";
    PlantLink(c.name, vault_.File(c.target));
    RunProgram(game_.path(), c.program);
    ExpectVaultUntouched();
    fs::remove(game_.File(c.name));
    game_.Write(c.name, was);
    user_.Own(game_.path());
  }
}

TEST_F(RootInGameDirectory, ASharedRootDirectoryFollowsNoMembersLink) {
  ::chmod(game_.path().c_str(), 02775);
  ::chown(game_.path().c_str(), 0, user_.gid());
  for (const PlantedLink& c : kPlantedLinks) {
    SCOPED_TRACE(std::string(c.name) + " -> " + c.target + " for " + c.program[0]);
    std::string was = game_.Exists(c.name) ? game_.Read(c.name) : "";
    PlantLink(c.name, vault_.File(c.target));
    std::vector<std::string> args = c.program;
    args.insert(args.begin() + 1, "--allow-shared-dir");
    Ran ran = RunProgram(game_.path(), args);
    ExpectVaultUntouched();
    if (std::string(c.name) != ".sleuther.lock") {
      EXPECT_NE(ran.output.find("not followed"), std::string::npos) << ran.output;
    }
    fs::remove(game_.File(c.name));
    game_.Write(c.name, was);
  }
}

TEST_F(RootInGameDirectory, JournalTemporariesPlantedAheadAreNeverWrittenThrough) {
  for (bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "root's shared directory" : "the owner's directory");
    if (shared) {
      ::chown(game_.path().c_str(), 0, user_.gid());
      ::chmod(game_.path().c_str(), 02775);
    } else {
      user_.Own(game_.path());
    }
    PlantJournalTemporaries(game_.path(), vault_.File("secret"), user_.uid(), user_.gid());
    std::vector<std::string> args = {kRestart};
    if (shared) args.push_back("--allow-shared-dir");
    Ran ran = RunProgram(game_.path(), args);
    ExpectVaultUntouched();
    for (const auto& entry : fs::directory_iterator(game_.path())) {
      std::string name = entry.path().filename();
      if (name.rfind(".sleuther.commit.", 0) == 0) fs::remove(entry.path());
    }
  }
}

TEST_F(RootInGameDirectory, APlantedRestartRunsOnlyWhenItsOwnerIsTrusted) {
  struct Case {
    bool shared;
    std::string found;  // what --check names as the restart program
  };
  const std::vector<Case> cases = {{false, "restart: ./Restart"}, {true, "restart: " + kRestart}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shared ? "root's shared directory" : "the owner's directory");
    game_.Write("Restart", "#!/bin/sh\nid -u > ran\n");
    ::chmod(game_.File("Restart").c_str(), 0755);
    if (c.shared) {
      ::lchown(game_.File("Restart").c_str(), user_.uid(), user_.gid());
      ::chown(game_.path().c_str(), 0, user_.gid());
      ::chmod(game_.path().c_str(), 02775);
    } else {
      user_.Own(game_.path());
    }
    std::vector<std::string> args = {kSleuther, "--check"};
    if (c.shared) args.push_back("--allow-shared-dir");
    Ran ran = RunProgram(game_.path(), args);
    // In the owner's directory it is the owner's, whom the door now is: it
    // would run with no more than that user's rights.
    EXPECT_NE(ran.output.find(c.found), std::string::npos) << ran.output;
    EXPECT_FALSE(fs::exists(game_.File("ran")));
  }
}

// A win by a caller of a door that root started: the owner's own Restart
// program runs, with the owner's rights and never root's, and the win is
// kept.
TEST_F(RootInGameDirectory, AWinRunsTheOwnersRestartAsTheOwner) {
  game_.AddPlayer(MakePlayer("Root Caller", 8, 5, "01-01-1990"));  // in the Kitchen, the murder room
  game_.Write("Restart", "#!/bin/sh\nid -u > ran\n");
  ::chmod(game_.File("Restart").c_str(), 0755);
  user_.Own(game_.path());
  stress::PromptDriver visit(game_.path(), "Root Caller");
  ASSERT_TRUE(visit.started()) << visit.error();
  const std::vector<stress::Step> steps = {{"", "Please Choose a Key", ""},
                                           {"M", "<Y/N>", ""},
                                           {"Y", "Enter name of Alleged Suspect ---", ""},
                                           {"Dennis Dell\r", "Enter name of Murder Weapon ---", ""},
                                           {"Screwdriver\r", "Press {C} to {C}ontinue.", "You are Correct!!"},
                                           {"C", "Press {C} to {C}ontinue.", "SOLVED THE MURDER"}};
  for (const stress::Step& step : steps) ASSERT_TRUE(visit.Run(step)) << visit.error();
  EXPECT_EQ(game_.Read("ran"), std::to_string(user_.uid()) + "\n");
  EXPECT_NE(game_.Read("fame.dat").find("Root Caller"), std::string::npos);
}

TEST_F(RootInGameDirectory, TheDoorWorksAsTheOwner) {
  // The owner's own file where only root may reach it: a link the owner
  // made to it passes the link rule, so only the owner's rights keep it.
  vault_.Write("owners", "the owner's, out of reach\n");
  ::chown(vault_.File("owners").c_str(), user_.uid(), user_.gid());
  user_.Own(game_.path());
  fs::remove(game_.File(".sleuther.lock"));
  PlantLink("players.dat", vault_.File("owners"));
  // A new caller through the start-up to the menus, then the line ends.
  RunProgram(game_.path(), {"/bin/sh", "-c", "printf CCCCCC | exec \"$@\"", "sh", kSleuther, "--line", "stdio",
                            "--log", "door.log", kDropFile});
  EXPECT_EQ(FactsOf(vault_.File("owners")).content, "the owner's, out of reach\n");
  for (const auto& entry : fs::directory_iterator(game_.path())) {
    struct stat st {};
    ASSERT_EQ(::lstat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user_.uid()) << entry.path() << " is not the owner's";
  }
  EXPECT_TRUE(fs::exists(game_.File(".sleuther.lock"))) << "the door never reached the game's files";
}

// A screen the caller is shown, linked by a member of the group to a file of
// root's, is not shown: the caller would read what only root may.
TEST_F(RootInGameDirectory, AMembersLinkedScreenShowsTheCallerNothingOfRoots) {
  ::chown(game_.path().c_str(), 0, user_.gid());
  ::chmod(game_.path().c_str(), 02775);
  PlantLink("welcome.ans", vault_.File("secret"));
  PlantLink("welcome.asc", vault_.File("secret"));
  Ran ran = RunProgram(game_.path(), {"/bin/sh", "-c", "printf C | exec \"$@\" 2>/dev/null", "sh", kSleuther,
                                      "--allow-shared-dir", "--line", "stdio", kDropFile});
  EXPECT_EQ(ran.output.find("root's own"), std::string::npos) << ran.output;
  ExpectVaultUntouched();
}

// The door reads its drop file as root, before it becomes the owner: a drop
// file that the owner replaced by a link to root's file is refused.
TEST_F(RootInGameDirectory, ADropFileLinkedByTheOwnerIsNotReadAsRoot) {
  user_.Own(game_.path());
  PlantLink("DOOR.SYS", vault_.File("secret"));
  Ran ran = RunProgram(game_.path(), ErrorsOnly({kSleuther, "--line", "stdio", "DOOR.SYS"}));
  EXPECT_NE(ran.output.find("DOOR.SYS is a symbolic link that root did not make: not followed"), std::string::npos)
      << ran.output;
  EXPECT_EQ(ran.output.find("root's own"), std::string::npos) << ran.output;
}

TEST_F(RootInGameDirectory, ASharedRootDirectoryIsRefusedByEveryProgram) {
  ::chown(game_.path().c_str(), 0, user_.gid());
  ::chmod(game_.path().c_str(), 02775);
  struct Case {
    std::vector<std::string> program;
    bool fails;  // the door ends with status 0 whatever stops it, for its host
  };
  const std::vector<Case> cases = {
      {{kSleuther, "--check"}, true},
      {{kSleuther, "--line", "stdio", kDropFile}, false},
      {{kRestart}, true},
      {{kNightly}, true},
      {{kAdmin, "players"}, true},
      {{kSleuinst}, true},
  };
  const Facts weapons = FactsOf(game_.File("wea.dat"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program[0]);
    Ran ran = RunProgram(game_.path(), ErrorsOnly(c.program));
    EXPECT_NE(ran.output.find("others may write it (mode 2775): root will not use it"), std::string::npos)
        << ran.output;
    EXPECT_NE(ran.output.find("--allow-shared-dir"), std::string::npos) << ran.output;
    EXPECT_EQ(ran.status != 0, c.fails) << ran.output;
    EXPECT_EQ(FactsOf(game_.File("wea.dat")).content, weapons.content);
  }
  Ran allowed = RunProgram(game_.path(), {kRestart, "--allow-shared-dir"});
  EXPECT_EQ(allowed.status, 0) << allowed.output;
}

}  // namespace
}  // namespace sleuther_test
