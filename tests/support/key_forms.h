// The cursor, editing and function keys in the forms terminals send them
// (xterm, PuTTY, the Linux console, rxvt: ESC "[" and ESC "O" forms), with
// the PC scan code of the extended key each one is.
#pragma once

#include <string>
#include <vector>

namespace sleuther_test {

struct KeyForm {
  const char* bytes;
  int scan;
};

inline const std::vector<KeyForm>& KeyForms() {
  static const std::vector<KeyForm> forms = {
      {"\x1b[A", 72},   {"\x1b[B", 80},   {"\x1b[C", 77},   {"\x1b[D", 75},   {"\x1bOA", 72},
      {"\x1bOB", 80},   {"\x1bOC", 77},   {"\x1bOD", 75},   {"\x1b[H", 71},   {"\x1bOH", 71},
      {"\x1b[1~", 71},  {"\x1b[7~", 71},  {"\x1b[F", 79},   {"\x1bOF", 79},   {"\x1b[4~", 79},
      {"\x1b[8~", 79},  {"\x1b[2~", 82},  {"\x1b[3~", 83},  {"\x1b[5~", 73},  {"\x1b[6~", 81},
      {"\x1bOP", 59},   {"\x1bOQ", 60},   {"\x1bOR", 61},   {"\x1bOS", 62},   {"\x1b[11~", 59},
      {"\x1b[12~", 60}, {"\x1b[13~", 61}, {"\x1b[14~", 62}, {"\x1b[15~", 63}, {"\x1b[17~", 64},
      {"\x1b[18~", 65}, {"\x1b[19~", 66}, {"\x1b[20~", 67}, {"\x1b[21~", 68}, {"\x1b[[A", 59},
      {"\x1b[[B", 60},  {"\x1b[[C", 61},  {"\x1b[[D", 62},  {"\x1b[[E", 63},
  };
  return forms;
}

// The four cursor keys move at the main menu; these are all the others.
inline bool IsCursorKey(const KeyForm& form) {
  return form.scan == 72 || form.scan == 80 || form.scan == 75 || form.scan == 77;
}

}  // namespace sleuther_test
