// File trouble during a visit: a file another node holds is asked for again
// after the caller's C; any other failure ends the visit without a word to
// the caller, but with the file and the reason on the sysop's standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "door/colours.h"
#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "tests/support/game_fixture.h"

namespace sleuther_test {
namespace {

const door::ColourCodes c = door::ColourCodes::Ansi();

// The visit ends by itself (no hang-up after the last step).
PlayOptions EndsByItself() {
  PlayOptions options;
  options.visit.hangUpAtEnd = false;
  return options;
}

// Another node holding one data file, for real: this process holds the lock
// and the visit's own lock is refused by the system. So that the retry after
// the caller's C always finds the file free, the visit's refused lock call
// waits (inside the file-call seam) until this node has let go; only then
// does the visit go on to show its retry prompt.
class OtherNode {
 public:
  OtherNode(const GameDir& dir, const std::string& name, gamefiles::Sharing sharing) {
    gamefiles::Status status = gamefiles::LockedFile::Open(dir.File(name), sharing, false, lock_);
    EXPECT_TRUE(status.ok()) << status.reason;
    fd_ = lock_.fd();
    EXPECT_EQ(::pipe2(refused_, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(letGo_, O_CLOEXEC), 0);
    active_ = this;
    gamefiles::FileCalls().setLock = &RefusedWaitsForRelease;
    thread_ = std::thread([this] { Hold(); });
  }
  ~OtherNode() {
    stop_ = true;
    thread_.join();
    gamefiles::FileCalls() = gamefiles::RealFileCalls();
    active_ = nullptr;
    for (int fd : {refused_[0], refused_[1], letGo_[0], letGo_[1]}) ::close(fd);
  }
  int fd() const { return fd_; }
  bool released() const { return released_; }

 private:
  // Runs in the visit's process.
  static int RefusedWaitsForRelease(int fd, struct flock* lock) {
    int result = gamefiles::RealFileCalls().setLock(fd, lock);
    int error = errno;
    if (result != 0 && (error == EAGAIN || error == EACCES) && active_) {
      char byte = 'r';
      if (::write(active_->refused_[1], &byte, 1) == 1) (void)::read(active_->letGo_[0], &byte, 1);
      active_ = nullptr;  // once is enough
    }
    errno = error;
    return result;
  }

  void Hold() {
    while (!stop_) {
      struct pollfd p = {refused_[0], POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      char byte;
      if (::read(refused_[0], &byte, 1) != 1) return;
      lock_.Close();
      released_ = true;
      (void)::write(letGo_[1], &byte, 1);
      return;
    }
  }

  static inline OtherNode* active_ = nullptr;
  gamefiles::LockedFile lock_;
  int fd_ = -1;
  int refused_[2] = {-1, -1}, letGo_[2] = {-1, -1};
  std::atomic<bool> stop_{false}, released_{false};
  std::thread thread_;
};

// Everything written to standard error (the child's too) while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    char name[] = "/tmp/sleuther-stderr-XXXXXX";
    file_ = ::mkstemp(name);
    ::unlink(name);
    ::dup2(file_, 2);
  }
  ~StderrCapture() { Restore(); }
  std::string Text() {
    Restore();
    std::string text;
    char chunk[512];
    ssize_t got;
    off_t at = 0;
    while ((got = ::pread(file_, chunk, sizeof chunk, at)) > 0) {
      text.append(chunk, static_cast<std::size_t>(got));
      at += got;
    }
    return text;
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, 2);
    ::close(saved_);
    saved_ = -1;
  }
  int saved_ = -1;
  int file_ = -1;
};

std::string Error70() {
  return "Error 70. NetWork seems to be backing up. Lets try again..\r\n\r\n\r\n" +
         ContinueBytes(c) + "\r\n";
}

TEST(FileRetryTest, FileHeldByAnotherNodeIsRetriedAfterC) {
  struct Case {
    const char* name;
    gamefiles::Sharing held;
    bool returning;
    std::string greeting;
  };
  const Case cases[] = {
      // A writer holds the file while the caller is looked up.
      {"writer", gamefiles::Sharing::Exclusive, true, c.yellow + "Glad you came back Test Caller"},
      // A reader holds it while a new player's record is being stored; the
      // lookup itself gets through.
      {"reader", gamefiles::Sharing::SharedRead, false,
       c.green + "Welcome to Sleuther,  Test Caller"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    GameDir dir;
    if (k.returning) dir.AddPlayer(MakePlayer("Test Caller", 3, 7));
    OtherNode other(dir, "players.dat", k.held);
    std::vector<Step> steps = {{"Press C", "C"},
                               {"Error 70. NetWork seems to be backing up.", ""},
                               {"}ontinue.", "C"},
                               {"Num Lock is on.", "C"},
                               {"(East/west)", "C"},
                               {"End of messages......", "C"},
                               {kMenuPrompt, "Q"},
                               {"Saving Data", ""}};
    PlayOptions options = EndsByItself();
    options.notInherited = {other.fd()};
    VisitResult r = PlayVisit(dir, steps, options);
    ASSERT_EQ(r.failedStep, "") << r.output;
    EXPECT_TRUE(other.released());
    std::string expected = Error70() + k.greeting + "\r\n";
    EXPECT_EQ(ScreenAt(r.output, expected), expected);
    EXPECT_EQ(r.output.find("Error 70", r.output.find("Error 70") + 1), std::string::npos);
    std::vector<gamefiles::PlayerRecord> players = dir.Players();
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(gamefiles::Trimmed(players[0].LastPlayDate), "12-20-2026");
  }
}

TEST(FileRetryTest, MissingOrShortFileEndsTheVisitSilentlyAndTellsTheSysop) {
  struct Case {
    std::string file;
    std::string content;  // "" : the file is removed
    bool readAfterTheHint;
  };
  const Case cases[] = {
      {"sleuther.cfg", "", false},
      {"accuse.dat", "", false},
      {"accuse.dat", "Screwdriver\r\nDennis Dell\r\n", false},
      {"count.dat", "", false},
      {"lastwin.dat", "", false},
      {"wea.dat", "", true},
      {"sus.dat", "", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.file + (k.content.empty() ? " missing" : " short"));
    GameDir dir;
    if (k.content.empty()) {
      ASSERT_EQ(::unlink(dir.File(k.file).c_str()), 0);
    } else {
      dir.Write(k.file, k.content);
    }
    StderrCapture sysop;
    std::vector<Step> steps = {{"Press C", "C"}};
    if (k.readAfterTheHint) steps.push_back({"Num Lock is on.", "C"});
    VisitResult r = PlayVisit(dir, steps, EndsByItself());
    std::string told = sysop.Text();
    EXPECT_EQ(r.failedStep, "");
    EXPECT_TRUE(r.finished);
    EXPECT_EQ(r.exitStatus, 0);
    EXPECT_NE(told.find(k.file), std::string::npos) << told;
    EXPECT_EQ(r.output.find(k.file), std::string::npos);
    EXPECT_EQ(r.output.find("Error"), std::string::npos);
    EXPECT_EQ(r.output.find("(East/west)"), std::string::npos);
  }
}

}  // namespace
}  // namespace sleuther_test
