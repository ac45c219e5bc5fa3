// The form's screen, row for row and column for column.
#include "setup/setup_form.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using setup::Colours;
using setup::ScreenGrid;

// Each pair gives the foreground first and the background second. The foreground counts for blank
// cells too: a blank in kArea and a blank in kValue look alike on light grey, yet the tests tell
// them apart.
constexpr Colours kFrame{setup::kBlack, setup::kLightGrey};
constexpr Colours kMagentaText{setup::kMagenta, setup::kLightGrey};
constexpr Colours kBox{setup::kBlack, setup::kCyan};
constexpr Colours kShadow{setup::kBlack, setup::kBlue};
constexpr Colours kLetter{setup::kRed, setup::kCyan};
constexpr Colours kLabel{setup::kBlue, setup::kCyan};
constexpr Colours kArea{setup::kBlue, setup::kLightGrey};
constexpr Colours kValue{setup::kDarkGrey, setup::kLightGrey};

// Code page 437 bytes of the frame.
const std::string H = "\xcd";   // ═
// Each of these strings holds a single byte, so its length is also its width in columns. The row
// builders below rely on that when they add up to 80.
const std::string V = "\xba";   // ║
const std::string TL = "\xc9";  // ╔
const std::string TR = "\xbb";  // ╗
const std::string BL = "\xc8";  // ╚
const std::string BR = "\xbc";  // ╝
const std::string LT = "\xcc";  // ╠
const std::string RT = "\xb9";  // ╣
const std::string TD = "\xcb";  // ╦
const std::string TU = "\xca";  // ╩
const std::string SH = "\xb0";  // ░

// A run of neighbouring cells in one pair of colours. A row is a list of these from left to right,
// and a segment's place follows only from the widths before it.
struct Segment {
  std::string chars;
  Colours colours;
};

// A count of zero or less gives an empty string. Since s is one byte for the frame characters,
// count is then the width in columns.
std::string Times(int count, const std::string& s) {
  std::string out;
  for (int i = 0; i < count; ++i) out += s;
  return out;
}

// The count must not be negative: the cast would turn it into a huge length.
Segment Blanks(int count, Colours colours) { return {std::string(static_cast<std::size_t>(count), ' '), colours}; }

// The parts every row between the top and bottom lines shares.
std::vector<Segment> Framed(std::vector<Segment> middle) {
  // The frame takes two columns on each side, so middle has to fill exactly 76, columns 3 to 78: 2
  // + 76 + 2 = 80.
  std::vector<Segment> row{{" ", kFrame}, {V, kFrame}};
  row.insert(row.end(), middle.begin(), middle.end());
  row.push_back({V, kFrame});
  row.push_back({" ", kFrame});
  return row;
}

// The widths are 1 + 1 + 76 + 1 + 1 = 80. The caller picks the end pieces, corners for rows 1 and
// 24 and tees for row 3.
std::vector<Segment> Line(const std::string& left, const std::string& right) {
  return {{" ", kFrame}, {left, kFrame}, {Times(76, H), kFrame}, {right, kFrame}, {" ", kFrame}};
}

// A row of the inner box: four blanks, columns 7 to 74, the shadow, three blanks.
std::vector<Segment> BoxRow(std::vector<Segment> inner) {
  // The inner part must be 68 columns wide, because 4 + 68 + 1 + 3 gives the 76 that Framed needs.
  // The shadow then falls in column 75.
  std::vector<Segment> middle{Blanks(4, kFrame)};
  middle.insert(middle.end(), inner.begin(), inner.end());
  middle.push_back({SH, kShadow});
  middle.push_back(Blanks(3, kFrame));
  return Framed(middle);
}

// The double walls take 2 + 2 columns, which leaves 64 of the box's 68 for blanks.
std::vector<Segment> EmptyInner() { return BoxRow({{V + V, kBox}, Blanks(64, kBox), {V + V, kBox}}); }

// The wall, brackets and letter take seven columns, so the label starts in column 14, and label
// and rest together must fill 59. For B the label is 19 wide, which puts the value in column 33:
// 19 + 5 + 33 + 2 = 59.
std::vector<Segment> Field(char letter, const std::string& label, std::vector<Segment> rest) {
  std::vector<Segment> inner{{V + V + " [", kBox}, {std::string(1, letter), kLetter}, {"] ", kBox},
                             {label, kLabel}};
  inner.insert(inner.end(), rest.begin(), rest.end());
  inner.push_back({V + V, kBox});
  return BoxRow(inner);
}

// Walks the segments byte by byte with one running column, so a segment of the wrong width shifts
// everything after it and shows up as mismatches.
void ExpectRow(const ScreenGrid& grid, int row, const std::vector<Segment>& segments) {
  int column = 1;
  for (const Segment& segment : segments) {
    for (char ch : segment.chars) {
      // A fatal failure leaves this function only, so the caller still goes on to the next row. It
      // also stops the walk before at() is asked for column 81.
      ASSERT_LE(column, 80) << "row " << row << ": the expected row is wider than the screen";
      const setup::Cell& cell = grid.at(row, column);
      // Where char is signed, a frame byte such as 0xcd would be negative without the cast and
      // never equal the cell.
      EXPECT_EQ(cell.ch, static_cast<unsigned char>(ch)) << "row " << row << " column " << column;
      EXPECT_EQ(cell.colours.fg, segment.colours.fg) << "row " << row << " column " << column;
      EXPECT_EQ(cell.colours.bg, segment.colours.bg) << "row " << row << " column " << column;
      ++column;
    }
  }
  // The column has moved one past the last cell, so a full row ends at 81. A lower number means
  // the segments are too narrow.
  EXPECT_EQ(column, 81) << "row " << row << ": the expected row must fill all 80 columns";
}

TEST(SetupForm, EveryRowHoldsItsCharactersInItsColours) {
  // The third value is empty, yet rows 13 and 17 are expected to read RESERVED.
  setup::SetupSettings settings{"Sysop", "Unknown", "", "60"};
  ScreenGrid grid = setup::DrawForm(settings);

  struct Row {
    int row;
    std::vector<Segment> segments;
  };
  const std::vector<Segment> emptyFramed = Framed({Blanks(76, kFrame)});
  // Each row carries its own number, so a failure names the screen row. The shadow line in row 22
  // covers columns 8 to 75, one column to the right of the box, which spans 7 to 74.
  const std::vector<Row> rows = {
      {1, Line(TL, TR)},
      {2, Framed({Blanks(17, kFrame), Blanks(2, kMagentaText),
                  {"Sleuther?  v4.01 Installation Routine", kFrame}, Blanks(20, kFrame)})},
      {3, Line(LT, RT)},
      {4, Framed({Blanks(17, kFrame), {"Press Letter A-G to Edit or Q to Quit/Save", kMagentaText},
                  Blanks(17, kFrame)})},
      {5, emptyFramed},
      {6, Framed({Blanks(4, kFrame), {TL + TD + Times(64, H) + TD + TR, kBox}, Blanks(4, kFrame)})},
      {7, Field('A', "NOTHING  : ",
                {{"This Space Reserved For Future Version", kValue}, Blanks(8, kArea), Blanks(2, kBox)})},
      {8, EmptyInner()},
      {9, Field('B', "SysOp First Name : ", {{"Sysop", kValue}, Blanks(33, kArea), Blanks(2, kBox)})},
      {10, EmptyInner()},
      {11, Field('C', "SysOp Last Name  : ", {{"Unknown", kValue}, Blanks(31, kArea), Blanks(2, kBox)})},
      {12, EmptyInner()},
      {13, Field('D', "NOTHING HERE     : ", {{"RESERVED", kValue}, Blanks(30, kArea), Blanks(2, kBox)})},
      {14, EmptyInner()},
      {15, EmptyInner()},
      {16, EmptyInner()},
      {17, Field('F', "NOTHING HERE        : ",
                 {{"RESERVED", kValue}, Blanks(10, kArea), Blanks(19, kBox)})},
      {18, EmptyInner()},
      {19, Field('G', "Time Limit for User (10 to 90):",
                 {Blanks(1, kBox), {"60", kValue}, Blanks(6, kArea), Blanks(19, kBox)})},
      {20, EmptyInner()},
      {21, BoxRow({{BL + TU + Times(64, H) + TU + BR, kBox}})},
      {22, Framed({Blanks(5, kFrame), {Times(68, SH), kShadow}, Blanks(3, kFrame)})},
      {23, emptyFramed},
      {24, Line(BL, BR)},
  };
  for (const Row& row : rows) ExpectRow(grid, row.row, row.segments);
}

TEST(SetupForm, ValuesStandAtTheirPlacesAndRunPastTheirAreas) {
  // From column 33 only 48 of the 60 characters fit up to column 80, so 12 are left over to show
  // whether the value wraps.
  std::string longFirst(60, 'F');
  setup::SetupSettings settings{longFirst, "", "", "45abc"};
  ScreenGrid grid = setup::DrawForm(settings);

  // From column 33 to the screen's edge, over the box and the frame; cut
  // there rather than wrapped into the next row.
  for (int column = 33; column <= 80; ++column) {
    EXPECT_EQ(grid.at(9, column).ch, 'F') << column;
    EXPECT_EQ(grid.at(9, column).colours, kValue) << column;
  }
  // Twelve wrapped characters would cover columns 1 to 12 of row 10, so both of these cells would
  // change.
  EXPECT_EQ(grid.at(10, 1).ch, ' ');
  EXPECT_EQ(grid.at(10, 9).colours, kBox);

  // An empty value leaves the area blank in its own colours.
  for (int column = 33; column <= 70; ++column) EXPECT_EQ(grid.at(11, column).colours, kArea) << column;

  // Drawing shows the limit as it stands, letters included. It fills columns 46 to 50, and column
  // 51 is back to the blank area.
  const char* limit = "45abc";
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(grid.at(19, 46 + i).ch, static_cast<unsigned char>(limit[i]));
    EXPECT_EQ(grid.at(19, 46 + i).colours, kValue);
  }
  EXPECT_EQ(grid.at(19, 51).colours, kArea);
}

}  // namespace
