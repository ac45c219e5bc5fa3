// A replacement written piece by piece: the file holds the old content until
// the commit and the pieces in order after it; dropped without a commit, or
// failing on the way, it leaves the old content and no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gamefiles/file_calls.h"
#include "gamefiles/file_set.h"
#include "gamefiles/locked_file.h"
#include "gamefiles/records.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using gamefiles::LockedFile;
using gamefiles::Replacement;
using gamefiles::Sharing;
using gamefiles::Status;
using sleuther_test::WorkDir;

TEST(Replacement, PiecesReplaceTheFileAtTheCommitOnly) {
  WorkDir dir;
  WorkDir::Put("notes.dat", "old content");
  LockedFile file;
  ASSERT_TRUE(LockedFile::Open("NOTES.DAT", Sharing::Exclusive, false, file).ok());
  Replacement next;
  ASSERT_TRUE(file.BeginReplace(next).ok());
  ASSERT_TRUE(next.Append("new ").ok());
  ASSERT_TRUE(next.Append("").ok());
  ASSERT_TRUE(next.Append("content").ok());
  EXPECT_EQ(WorkDir::Get("notes.dat"), "old content");
  ASSERT_TRUE(next.Commit().ok());
  EXPECT_EQ(WorkDir::Get("notes.dat"), "new content");
  std::string read;
  ASSERT_TRUE(file.ReadAll(read).ok());
  EXPECT_EQ(read, "new content");  // the open file is the new one
  file.Close();
  EXPECT_EQ(WorkDir::Listing(), "notes.dat ");
}

ssize_t FailingPwrite(int, const void*, std::size_t, off_t) {
  errno = ENOSPC;
  return -1;
}

TEST(Replacement, DroppedOrFailedLeavesTheOldContentAndNoTemporary) {
  for (bool failWrite : {false, true}) {
    SCOPED_TRACE(failWrite ? "a piece fails to be written" : "dropped without a commit");
    WorkDir dir;
    WorkDir::Put("notes.dat", "old content");
    {
      LockedFile file;
      ASSERT_TRUE(LockedFile::Open("notes.dat", Sharing::Exclusive, false, file).ok());
      Replacement next;
      ASSERT_TRUE(file.BeginReplace(next).ok());
      ASSERT_TRUE(next.Append("first piece").ok());
      if (failWrite) {
        gamefiles::FileCalls().pwrite = FailingPwrite;
        gamefiles::Status status = next.Append("second piece");
        gamefiles::FileCalls() = gamefiles::RealFileCalls();
        EXPECT_FALSE(status.ok());
        EXPECT_FALSE(next.Commit().ok());
      }
    }
    EXPECT_EQ(WorkDir::Get("notes.dat"), "old content");
    EXPECT_EQ(WorkDir::Listing(), "notes.dat ");
  }
}

TEST(Replacement, NeedsTheExclusiveOpen) {
  WorkDir dir;
  WorkDir::Put("notes.dat", "old content");
  LockedFile file;
  ASSERT_TRUE(LockedFile::Open("notes.dat", Sharing::SharedRead, false, file).ok());
  Replacement next;
  EXPECT_FALSE(file.BeginReplace(next).ok());
  EXPECT_FALSE(next.Append("x").ok());
}

struct stat StatOf(const char* path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path, &st), 0) << path;
  return st;
}

Status ReplaceWith(const char* name, const std::string& content) {
  LockedFile file;
  Status status = LockedFile::Open(name, Sharing::Exclusive, false, file);
  return status.ok() ? file.Replace(content) : status;
}

// A file replaced by root (nightly from root's cron, the sysop) stays the
// BBS user's: owner, group and mode as before. Without root only the mode
// can be checked.
TEST(Replacement, KeepsOwnerGroupAndMode) {
  WorkDir dir;
  WorkDir::Put("count.dat", " 5\r\n");
  ASSERT_EQ(::chmod("count.dat", 0640), 0);
  const bool root = ::geteuid() == 0;  // else only the mode can be checked
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  if (root) {
    ASSERT_EQ(::chown("count.dat", user, group), 0);
  }
  ASSERT_TRUE(ReplaceWith("count.dat", " 6\r\n").ok());
  struct stat st = StatOf("count.dat");
  EXPECT_EQ(WorkDir::Get("count.dat"), " 6\r\n");
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, user);
  EXPECT_EQ(st.st_gid, group);
}

// A new file made by root in a directory that belongs to the BBS user goes
// to that user, so that the next visit can write it.
TEST(Replacement, AFileRootMakesGoesToTheDirectorysOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  WorkDir dir;
  ASSERT_EQ(::chown(".", 65534, 65534), 0);
  LockedFile made;
  ASSERT_TRUE(LockedFile::Open("messages.dat", Sharing::Exclusive, true, made).ok());
  made.Close();
  gamefiles::Replacement staged;
  ASSERT_TRUE(gamefiles::Replacement::BeginNew("fame.dat", staged).ok());
  ASSERT_TRUE(staged.Commit().ok());
  for (const char* name : {"messages.dat", "fame.dat"}) {
    struct stat st = StatOf(name);
    EXPECT_EQ(st.st_uid, 65534u) << name;
    EXPECT_EQ(st.st_gid, 65534u) << name;
  }
}

// A data file that is a symbolic link is replaced at the link's target, in
// the target's directory: the link stays, and no temporary is left in
// either place.
TEST(Replacement, ALinkStaysALinkToTheNewContent) {
  WorkDir dir;
  ASSERT_EQ(::mkdir("shared", 0755), 0);
  WorkDir::Put("shared/wea.dat", "old\r\n");
  ASSERT_EQ(::symlink("shared/wea.dat", "middle.lnk"), 0);
  ASSERT_EQ(::symlink("middle.lnk", "WEA.DAT"), 0);  // a link to a link
  ASSERT_TRUE(ReplaceWith("wea.dat", "new\r\n").ok());
  EXPECT_TRUE(S_ISLNK(StatOf("WEA.DAT").st_mode));
  EXPECT_TRUE(S_ISLNK(StatOf("middle.lnk").st_mode));
  EXPECT_EQ(WorkDir::Get("shared/wea.dat"), "new\r\n");
  EXPECT_EQ(WorkDir::Get("WEA.DAT"), "new\r\n");
  EXPECT_EQ(WorkDir::Listing(), "WEA.DAT middle.lnk shared ");
  ASSERT_EQ(::chdir("shared"), 0);
  EXPECT_EQ(WorkDir::Listing(), "wea.dat ");
  ASSERT_EQ(::chdir(".."), 0);

  // A link to a file still to be made: the commit makes it at the target.
  ASSERT_EQ(::symlink("shared/fame.dat", "fame.dat"), 0);
  gamefiles::Replacement made;
  ASSERT_TRUE(gamefiles::Replacement::BeginNew("FAME.DAT", made).ok());
  ASSERT_TRUE(made.Append("Jane\r\n").ok());
  ASSERT_TRUE(made.Commit().ok());
  EXPECT_TRUE(S_ISLNK(StatOf("fame.dat").st_mode));
  EXPECT_EQ(WorkDir::Get("shared/fame.dat"), "Jane\r\n");
}

// A temporary of a writer that was killed (its lock free) goes with the
// next replacement of that file; a live writer's temporary, another file's
// and a lookalike name stay, and nothing goes while a cut-off commit still
// needs its staged files.
TEST(Replacement, TemporariesOfGoneWritersGoWithTheNextReplacement) {
  for (bool commitPending : {false, true}) {
    SCOPED_TRACE(commitPending ? "a commit is pending" : "no commit pending");
    WorkDir dir;
    WorkDir::Put("messages.dat", "old");
    WorkDir::Put(".messages.dat.4242.tmp", std::string(1000, 'x'));  // gone
    WorkDir::Put(".messages.dat.4343.tmp", "live");
    WorkDir::Put(".fame.dat.4242.tmp", "another file's");
    WorkDir::Put(".messages.dat.xyz.tmp", "not ours");
    LockedFile live;  // a description of its own: a writer that still runs
    ASSERT_TRUE(LockedFile::Open(".messages.dat.4343.tmp", Sharing::Exclusive, false, live).ok());
    if (commitPending) WorkDir::Put(gamefiles::kCommitJournal, "");
    EXPECT_EQ(gamefiles::StaleTemporaries("messages.dat"), std::vector<std::string>{".messages.dat.4242.tmp"});
    ASSERT_TRUE(ReplaceWith("MESSAGES.DAT", "new").ok());
    EXPECT_EQ(WorkDir::Get("messages.dat"), "new");
    const std::string stays = ".fame.dat.4242.tmp .messages.dat.4343.tmp .messages.dat.xyz.tmp ";
    EXPECT_EQ(WorkDir::Listing(), commitPending ? ".fame.dat.4242.tmp .messages.dat.4242.tmp .messages.dat.4343.tmp "
                                                  ".messages.dat.xyz.tmp .sleuther.commit messages.dat "
                                                : stays + "messages.dat ");
  }
}

}  // namespace
