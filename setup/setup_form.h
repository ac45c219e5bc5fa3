// The set-up form: the screen it draws from the settings and the fields its
// letters edit.
#pragma once

#include <cstdint>

#include "setup/screen_grid.h"
#include "setup/settings.h"

namespace setup {

// Code page 437 line characters of the frame.
inline constexpr std::uint8_t kLineHorizontal = 205;  // ═
inline constexpr std::uint8_t kLineVertical = 186;    // ║
inline constexpr std::uint8_t kCornerTopLeft = 201;   // ╔
inline constexpr std::uint8_t kCornerTopRight = 187;  // ╗
inline constexpr std::uint8_t kCornerBottomLeft = 200;   // ╚
inline constexpr std::uint8_t kCornerBottomRight = 188;  // ╝
inline constexpr std::uint8_t kTeeRight = 204;  // ╠
inline constexpr std::uint8_t kTeeLeft = 185;   // ╣
inline constexpr std::uint8_t kTeeDown = 203;   // ╦
inline constexpr std::uint8_t kTeeUp = 202;     // ╩
inline constexpr std::uint8_t kLightShade = 176;  // ░

inline constexpr Colours kFrameColours{kBlack, kLightGrey};
inline constexpr Colours kValueColours{kDarkGrey, kLightGrey};
inline constexpr Colours kEditColours{kLightGrey, kBlue};

// Where the cursor waits for a key, in kValueColours.
inline constexpr int kCursorRow = 22;
inline constexpr int kCursorColumn = 71;

// What an edited answer does.
enum class EditEffect { Discard, FirstName, LastName, TimeLimit };

struct FieldEdit {
  char key;
  int row;
  int column;
  int blanks;  // painted in kEditColours before the answer is read
  EditEffect effect;
};

// The edit of a form letter (upper case), or null for a letter without one.
const FieldEdit* FindFieldEdit(char key);

// The whole form, rows 1 to 24, with the values shown.
ScreenGrid DrawForm(const SetupSettings& settings);

// Stores an edit's answer as its field's rule says.
void ApplyEdit(const FieldEdit& edit, const std::string& answer, SetupSettings& settings);

}  // namespace setup
