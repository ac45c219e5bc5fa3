// The built sleuther-admin and the visit log's other writer, nightly, as a
// sysop runs them: root in the BBS user's game directory (every file it
// changes or makes stays that user's), and nightly writing the line of a
// visit killed outright from the record it left.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_processes.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

namespace fs = std::filesystem;

const std::string kSource = SLEUTHER_SOURCE_DIR, kBuild = SLEUTHER_BUILD_DIR;

std::string MakeGame(const TempDir& dir) {
  std::string game = dir.File("game");
  Ran ran = RunProgram(dir.path(), {kSource + "/scripts/sleuther-newgame", "--data", kSource + "/data", "--restart",
                                    kBuild + "/restart", game});
  EXPECT_EQ(ran.status, 0) << ran.output;
  return game;
}

TEST(AdminProgram, RunByRootEverythingStaysTheOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as root";
  TempDir dir;
  const std::string game = MakeGame(dir);
  const uid_t owner = 65534;  // nobody
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  for (const auto& entry : fs::directory_iterator(game)) ASSERT_EQ(::chown(entry.path().c_str(), owner, owner), 0);
  ASSERT_EQ(::chown(game.c_str(), owner, owner), 0);
  // A player to change, written as the game would.
  std::string record(116, '\0');
  record.replace(0, 10, "12-20-2026");
  record.replace(52, 30, std::string("Jane Doe") + std::string(22, ' '));
  {
    FILE* f = std::fopen((game + "/players.dat").c_str(), "wb");
    std::fwrite(record.data(), 1, record.size(), f);
    std::fclose(f);
  }
  ASSERT_EQ(::chown((game + "/players.dat").c_str(), owner, owner), 0);
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"rename", "Jane Doe", "--to", "Jane Roe"}, {"reset", "Jane Roe"}, {"new-season", "--yes"}}) {
    args.insert(args.begin(), {kBuild + "/sleuther-admin", "-d", game});
    Ran ran = RunProgram(dir.path(), args);
    EXPECT_EQ(ran.status, 0) << args[3] << ": " << ran.output;
  }
  for (const auto& entry : fs::directory_iterator(game)) {
    struct stat st {};
    ASSERT_EQ(::stat(entry.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner) << entry.path().filename();
  }
}

TEST(AdminProgram, NightlyWritesTheLineOfAKilledVisit) {
  TempDir dir;
  const std::string game = MakeGame(dir);
  // The record a killed visit leaves: nobody holds its lock.
  {
    FILE* f = std::fopen((game + "/.sleuther.visit.999999").c_str(), "wb");
    std::fputs("sleuther visit 1\n2026-12-20T12:00:00\n2026-12-20T12:07:30\nport 2\n3 4\n\"Jane Doe\"\nJane Doe\n", f);
    std::fclose(f);
  }
  Ran ran = RunProgram(game, {kBuild + "/nightly"});
  ASSERT_EQ(ran.status, 0) << ran.output;
  std::string log;
  {
    FILE* f = std::fopen((game + "/visits.log").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[4096];
    log.assign(buffer, std::fread(buffer, 1, sizeof buffer, f));
    std::fclose(f);
  }
  EXPECT_EQ(log, "{\"start\": \"2026-12-20T12:00:00\", \"end\": \"2026-12-20T12:07:30\", \"player\": \"Jane Doe\", "
                 "\"line\": \"port 2\", \"minutes\": 7, \"ended\": \"killed\"}\n");
  EXPECT_FALSE(fs::exists(game + "/.sleuther.visit.999999"));
  // Who plays now: nobody.
  ran = RunProgram(game, {kBuild + "/sleuther-admin", "who"});
  EXPECT_EQ(ran.output, "Nobody is playing now.\n");
}

}  // namespace
}  // namespace sleuther_test
