/*
 * Paints the set-up form into a new ScreenGrid and turns a typed letter into a change of the
 * settings. DrawForm works from the outside in: the frame, the box on it, then the values, and
 * later steps paint over cells that earlier ones filled. A caller looks up a letter with
 * FindFieldEdit, reads an answer at the position found there and hands both to ApplyEdit; the next
 * DrawForm shows the result. No state is kept between calls. A field's position stands in
 * kFieldEdits, in kFieldRows and again in Values, so moving a field means changing all three.
 */
#include "setup/setup_form.h"

#include <array>
#include <string>

namespace setup {

namespace {

constexpr Colours kMagentaText{kMagenta, kLightGrey};
constexpr Colours kBox{kBlack, kCyan};
constexpr Colours kShadow{kBlack, kBlue};
constexpr Colours kLetter{kRed, kCyan};
constexpr Colours kLabel{kBlue, kCyan};
constexpr Colours kValueArea{kBlue, kLightGrey};

// Each entry's blanks reach column 70: A starts at 25 and 25 + 46 - 1 = 70, B at 33 and 33 + 38 -
// 1 = 70. A letter without an entry, such as E, gets null from FindFieldEdit.
constexpr std::array<FieldEdit, 6> kFieldEdits{{
    {'A', 7, 25, 46, EditEffect::Discard},
    {'B', 9, 33, 38, EditEffect::FirstName},
    {'C', 11, 33, 38, EditEffect::LastName},
    {'D', 13, 33, 38, EditEffect::Discard},
    {'F', 17, 46, 25, EditEffect::Discard},
    {'G', 19, 46, 25, EditEffect::TimeLimit},
}};

// A field row of the inner box: its letter, its label and where the value
// area begins and ends.
struct FieldRow {
  int row;
  char letter;
  const char* label;
  int areaFirst;
  int areaLast;
};

constexpr std::array<FieldRow, 6> kFieldRows{{
    {7, 'A', "NOTHING  : ", 25, 70},
    {9, 'B', "SysOp First Name : ", 33, 70},
    {11, 'C', "SysOp Last Name  : ", 33, 70},
    {13, 'D', "NOTHING HERE     : ", 33, 70},
    {17, 'F', "NOTHING HERE        : ", 36, 53},
    {19, 'G', "Time Limit for User (10 to 90):", 46, 53},
}};

// Together with the rows of kFieldRows these cover rows 7 to 20 once each. A field moved to
// another row has to change both lists, or a row is left unpainted.
constexpr std::array<int, 8> kEmptyInnerRows{8, 10, 12, 14, 15, 16, 18, 20};

// The round brackets matter: braces would make a string of the two values as characters. The count
// must not be negative, as the cast would turn it into a huge size.
std::string Chars(int count, std::uint8_t ch) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>(ch));
}

// ║ in columns 2 and 79 of every row between the top and bottom lines.
void OuterSides(ScreenGrid& grid, int row) {
  grid.Fill(row, 2, 1, kLineVertical, kFrameColours);
  grid.Fill(row, 79, 1, kLineVertical, kFrameColours);
}

void HorizontalLine(ScreenGrid& grid, int row, std::uint8_t left, std::uint8_t right) {
  grid.Fill(row, 2, 1, left, kFrameColours);
  grid.Fill(row, 3, 76, kLineHorizontal, kFrameColours);
  grid.Fill(row, 79, 1, right, kFrameColours);
}

// Columns 7 to 74 of a box row: ║║, the middle, ║║.
void InnerSides(ScreenGrid& grid, int row) {
  // The sides take columns 7, 8 and 73, 74, which leaves 9 to 72 for the middle: the 64 cells that
  // the callers fill.
  grid.Put(row, 7, Chars(2, kLineVertical), kBox);
  grid.Put(row, 73, Chars(2, kLineVertical), kBox);
}

// The line is 1 + 1 + 64 + 1 + 1 = 68 characters, columns 7 to 74. The tees land in columns 8 and
// 73, where they meet the inner one of the two side lines.
void InnerEdge(ScreenGrid& grid, int row, std::uint8_t left, std::uint8_t tee, std::uint8_t right) {
  std::string line;
  line += static_cast<char>(left);
  line += static_cast<char>(tee);
  line += Chars(64, kLineHorizontal);
  line += static_cast<char>(tee);
  line += static_cast<char>(right);
  grid.Put(row, 7, line, kBox);
}

void FieldLine(ScreenGrid& grid, const FieldRow& field) {
  // The blanks come first because everything after them is painted on top. The letter sits alone
  // in column 11 so that it can have its own colour between the brackets.
  grid.Fill(field.row, 9, 64, ' ', kBox);
  InnerSides(grid, field.row);
  grid.Put(field.row, 9, " [", kBox);
  grid.Fill(field.row, 11, 1, static_cast<std::uint8_t>(field.letter), kLetter);
  grid.Put(field.row, 12, "] ", kBox);
  grid.Put(field.row, 14, field.label, kLabel);
  // Both ends belong to the area, hence the + 1: columns 25 to 70 are 46 cells.
  grid.Fill(field.row, field.areaFirst, field.areaLast - field.areaFirst + 1, ' ', kValueArea);
}

void Frame(ScreenGrid& grid) {
  HorizontalLine(grid, 1, kCornerTopLeft, kCornerTopRight);
  for (int row = 2; row <= 23; ++row) {
    // Row 3 is the line under the title and gets its side characters, the tees, from
    // HorizontalLine.
    if (row != 3) OuterSides(grid, row);
  }
  HorizontalLine(grid, 3, kTeeRight, kTeeLeft);
  HorizontalLine(grid, 24, kCornerBottomLeft, kCornerBottomRight);

  grid.Fill(2, 20, 2, ' ', kMagentaText);
  grid.Put(2, 22, "Sleuther?  v4.01 Installation Routine", kFrameColours);
  grid.Put(4, 20, "Press Letter A-G to Edit or Q to Quit/Save", kMagentaText);
}

void Box(ScreenGrid& grid) {
  InnerEdge(grid, 6, kCornerTopLeft, kTeeDown, kCornerTopRight);
  for (int row : kEmptyInnerRows) {
    grid.Fill(row, 9, 64, ' ', kBox);
    InnerSides(grid, row);
  }
  for (const FieldRow& field : kFieldRows) FieldLine(grid, field);
  grid.Fill(19, 45, 1, ' ', kBox);
  InnerEdge(grid, 21, kCornerBottomLeft, kTeeUp, kCornerBottomRight);
  // The shadow lies one column right of the box and one row below it: column 75 from row 7 on,
  // then row 22 from column 8, where 68 cells end at column 75 and close the corner.
  for (int row = 7; row <= 21; ++row) grid.Fill(row, 75, 1, kLightShade, kShadow);
  grid.Fill(22, 8, 68, kLightShade, kShadow);
}

// Has to run after Box, whose value areas would otherwise blank the texts. The names are put as
// they stand, without a cut to the width of their area.
void Values(ScreenGrid& grid, const SetupSettings& settings) {
  grid.Put(7, 25, "This Space Reserved For Future Version", kValueColours);
  grid.Put(9, 33, settings.SysopFirstName, kValueColours);
  grid.Put(11, 33, settings.SysopLastName, kValueColours);
  grid.Put(13, 33, "RESERVED", kValueColours);
  grid.Put(17, 36, "RESERVED", kValueColours);
  grid.Put(19, 46, settings.TimeLimitMinutes, kValueColours);
}

}  // namespace

// The pointer leads into the constant table, so it stays valid and is not the caller's to free.
// The match is exact: a lower-case letter finds nothing.
const FieldEdit* FindFieldEdit(char key) {
  for (const FieldEdit& edit : kFieldEdits) {
    if (edit.key == key) return &edit;
  }
  return nullptr;
}

ScreenGrid DrawForm(const SetupSettings& settings) {
  ScreenGrid grid(kFrameColours);
  Frame(grid);
  Box(grid);
  Values(grid, settings);
  return grid;
}

void ApplyEdit(const FieldEdit& edit, const std::string& answer, SetupSettings& settings) {
  switch (edit.effect) {
    case EditEffect::Discard:
      break;
    case EditEffect::FirstName:
      // An empty answer keeps the old name, so opening a field by mistake loses nothing.
      if (!answer.empty()) settings.SysopFirstName = answer;
      break;
    case EditEffect::LastName:
      if (!answer.empty()) settings.SysopLastName = answer;
      break;
    case EditEffect::TimeLimit:
      // Unlike a name, an empty answer is passed on too; TimeLimitFromAnswer alone decides which
      // value is stored.
      settings.TimeLimitMinutes = TimeLimitFromAnswer(answer);
      break;
  }
}

}  // namespace setup
