// The Hall of Fame's scan in bounded memory must split a file exactly as
// SplitItems splits its whole text, wherever a block or a pass ends.
#include "gamefiles/item_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gamefiles/line_file.h"
#include "gamefiles/locked_file.h"
#include "tests/gamefiles/work_dir.h"

namespace {

using Items = std::vector<std::string>;
using sleuther_test::WorkDir;

// Every item of "fame.dat", `perPass` at most from one pass.
Items Scan(std::size_t blockSize, std::size_t perPass, std::size_t longest = gamefiles::ItemScan::kLongestItem) {
  gamefiles::ItemScan scan("fame.dat", longest, blockSize);
  Items items;
  for (int passes = 0; !scan.done() && passes < 100000; ++passes) {
    std::size_t taken = 0;
    EXPECT_TRUE(scan.Pass([&](std::string_view item) {
      items.emplace_back(item);
      return ++taken < perPass;
    }).ok());
  }
  EXPECT_TRUE(scan.done());
  return items;
}

void ExpectSplitAlike(const std::string& text) {
  WorkDir::Put("fame.dat", text);
  const Items whole = gamefiles::SplitItems(text);
  for (std::size_t block : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7}, std::size_t{65536}}) {
    for (std::size_t perPass : {std::size_t{1}, std::size_t{2}, std::size_t{1000}}) {
      ASSERT_EQ(Scan(block, perPass), whole) << "block " << block << ", " << perPass << " a pass, text: " << text;
    }
  }
}

TEST(ItemScan, SplitsAsTheWholeTextSplits) {
  WorkDir dir;
  const char* texts[] = {
      "", " 5\r\n", " 5", "Hard Disk  \r\n", "a\r\nb\r\n", "a\nb\n", "a\r\n\r\n\r\nb\r\n", "\r\n", "   \r\nx\r\n",
      "Smith, John\r\nnext\r\n", "a,\r\nb\r\n", "a,", "\"a\",", "\"Smith, John\"\r\n", "  \"  x\"\r\n",
      "\"ab\" tail\r\nnext\r\n", "\"ab\"junk, c\r\n", "\"abc\r\nd\r\n", "a\rb\r\n", "a\r\r\n", "say \"hi\"\r\n",
      "\"across\r\nlines\" rest\r\nnext\r\n", "\"a\",\"b\",c\r\n", "\"one\r\n\"two\r\nthree", "x,  ", "   ",
      "\"a\r\nb\"c", "\"", "\"\"", ",", ",,\r\n,", "\r", "a\r", "\"open\rstill\r\nshut\"",
  };
  for (const char* text : texts) ExpectSplitAlike(text);
}

// Texts of the bytes that steer the rule, at random (a fixed seed).
TEST(ItemScan, SplitsRandomTextsAsTheWholeTextSplits) {
  WorkDir dir;
  std::mt19937 random(20270101);
  const char alphabet[] = {'a', 'b', ' ', ',', '"', '\r', '\n'};
  for (int round = 0; round < 400; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    ExpectSplitAlike(text);
  }
}

TEST(ItemScan, ALongItemIsCutAndTheRestPassedOver) {
  WorkDir dir;
  WorkDir::Put("fame.dat", std::string(100, 'x') + "\r\n\"" + std::string(50, 'q') + "\r\n" + std::string(50, 'q') +
                               "\" tail\r\nlast\r\n");
  EXPECT_EQ(Scan(7, 2, 10), (Items{std::string(10, 'x'), std::string(10, 'q'), "last"}));
}

// A pass that cannot open the file counts nothing; the file as it grows
// (a win's line) is read on from where the last pass stopped.
TEST(ItemScan, AFailedPassCountsNothingAndAGrownFileIsReadOn) {
  WorkDir dir;
  gamefiles::ItemScan scan("fame.dat");
  Items items;
  auto take = [&](std::string_view item) {
    items.emplace_back(item);
    return false;
  };
  EXPECT_FALSE(scan.Pass(take).ok()) << "no fame.dat";
  EXPECT_TRUE(items.empty());
  WorkDir::Put("FAME.DAT", "Ann\r\nBob\r\n");
  ASSERT_TRUE(scan.Pass(take).ok());
  gamefiles::LockedFile file;
  ASSERT_TRUE(gamefiles::LockedFile::Open("fame.dat", gamefiles::Sharing::Exclusive, false, file).ok());
  ASSERT_TRUE(file.Replace("Ann\r\nBob\r\nCy\r\n").ok());
  file.Close();
  while (!scan.done()) ASSERT_TRUE(scan.Pass(take).ok());
  EXPECT_EQ(items, (Items{"Ann", "Bob", "Cy"}));
}

}  // namespace
