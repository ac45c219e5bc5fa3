// A game directory on a small file system with no space left (a tmpfs the
// test mounts, so it runs as root only): nothing changes. A new caller's
// record append leaves players.dat as it was and the visit ends quietly with
// the file and "no space left on device" for the sysop; a weapon whose hand
// record cannot be written stays where it lies; restart and nightly change
// nothing and say so.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/e2e/one_mystery.h"
#include "tests/stress/prompt_driver.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

using stress::PromptDriver;

const stress::Step kToMenu{"", "Please Choose a Key", ""};

// The game directory's files on a tmpfs mounted inside it, then filled up.
class FullDisk {
 public:
  explicit FullDisk(const GameDir& dir) : path_(dir.File("disk")) {
    ::mkdir(path_.c_str(), 0755);
    if (::geteuid() != 0 || ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,mode=0755") != 0) {
      why_ = ::geteuid() != 0 ? "not root" : std::string("cannot mount a tmpfs: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.is_regular_file()) {
        std::filesystem::copy_file(entry.path(), path_ + "/" + entry.path().filename().string());
      }
    }
  }
  ~FullDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

  // The lock file every program shares, made while there is room: it
  // belongs to the game directory, not to a change.
  void MakeLockFile() { ::close(::open(File(".sleuther.lock").c_str(), O_RDWR | O_CREAT, 0644)); }

  // Takes every page that is left.
  void Fill() {
    int fd = ::open(File("filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string page(4096, 'f');
    while (::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size())) {
    }
    ::close(fd);
    fd = ::open(File("filler.tail").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    while (::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
  }

 private:
  std::string path_, why_;
  bool mounted_ = false;
};

int RunIn(const std::string& dir, const std::string& program, std::string& err) {
  std::string errFile = dir + "/../" + "program.stderr";
  pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    int devnull = ::open("/dev/null", O_RDWR);
    int log = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(log, 2);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  err = ReadBytes(errFile);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Every file of the full file system but the filler, by name.
FileBytes Everything(const FullDisk& disk) {
  FileBytes files;
  for (const auto& entry : std::filesystem::directory_iterator(disk.path())) {
    std::string name = entry.path().filename().string();
    if (name.rfind("filler", 0) == 0) continue;
    files[name] = ReadBytes(entry.path().string());
  }
  return files;
}

// 35 records leave 36 bytes of their last page: the next record begins in
// it and needs a page more, the append that used to leave a torn record.
void ThirtyFivePlayers(GameDir& dir) {
  for (int n = 1; n <= 34; ++n) dir.AddPlayer(MakePlayer("Player " + std::to_string(n), 5, 5, "01-01-1990"));
  dir.AddPlayer(MakePlayer("Weapon Taker", 2, 5, "01-01-1990"));  // on the Hard Disk
}

struct Case {
  const char* what;
  const char* caller;
  std::vector<stress::Step> steps;  // up to the write that finds no space
  const char* told;                 // on standard error
};

TEST(FullDisk, AVisitEndsQuietlyAndChangesNothing) {
  const Case cases[] = {
      {"a new caller's record", "New Caller", {}, "players.dat: no space left on device"},
      {"a weapon taken", "Weapon Taker", {kToMenu}, "the weapon in hand: no space left on device"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameDir dir;
    ThirtyFivePlayers(dir);
    FullDisk disk(dir);
    if (!disk.mounted()) GTEST_SKIP() << "a full file system needs a tmpfs: " << disk.why();
    disk.MakeLockFile();
    disk.Fill();
    const FileBytes before = Everything(disk);
    PromptDriver visit(disk.path(), c.caller, false, dir.path());
    ASSERT_TRUE(visit.started()) << visit.error();
    for (const stress::Step& step : c.steps) ASSERT_TRUE(visit.Run(step)) << visit.error();
    if (!c.steps.empty()) visit.Type("T");
    int status = 0;
    ASSERT_TRUE(visit.AnswerUntilEnd(20, status)) << visit.Screen();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string told = dir.Read("sleuther.stderr");
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_EQ(visit.Screen().find("no space"), std::string::npos) << "nothing for the caller";
    EXPECT_EQ(Everything(disk), before);
    EXPECT_EQ(ReadBytes(disk.File("players.dat")).size() % gamefiles::PlayerRecord::kSize, 0u);
  }
}

TEST(FullDisk, RestartAndNightlyChangeNothing) {
  for (const char* program : {"restart", "nightly"}) {
    SCOPED_TRACE(program);
    GameDir dir;
    ThirtyFivePlayers(dir);
    dir.Write("weapon.dat", "BFH\r\n");
    dir.Write("suspect.dat", "Diane Dec\r\n");
    FullDisk disk(dir);
    if (!disk.mounted()) GTEST_SKIP() << "a full file system needs a tmpfs: " << disk.why();
    disk.MakeLockFile();
    disk.Fill();
    const FileBytes before = Everything(disk);
    std::string err;
    EXPECT_NE(RunIn(disk.path(), std::string(SLEUTHER_BUILD_DIR) + "/" + program, err), 0);
    EXPECT_NE(err.find("no space left on device"), std::string::npos) << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(Everything(disk), before);
  }
}

}  // namespace
}  // namespace sleuther_test
