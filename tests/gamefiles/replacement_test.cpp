// A replacement written piece by piece: the file holds the old content until
// the commit and the pieces in order after it; dropped without a commit, or
// failing on the way, it leaves the old content and no temporary file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "gamefiles/file_calls.h"
#include "gamefiles/locked_file.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using gamefiles::LockedFile;
using gamefiles::Replacement;
using gamefiles::Sharing;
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

}  // namespace
