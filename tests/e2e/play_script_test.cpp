// `make play NAME=...` writes the typed name into a DOOR.SYS drop file,
// which the door reads as code page 437: the name typed on a UTF-8 terminal
// is converted by scripts/cp437, what code page 437 lacks becoming "?".
#include <gtest/gtest.h>

#include <string>

#include "tests/support/child_processes.h"

namespace sleuther_test {
namespace {

TEST(PlayScript, NamesGoIntoTheDropFileInCodePage437) {
  struct Case {
    const char* what;
    std::string typed, stored;
  } cases[] = {
      {"plain letters stay", "Jane Doe", "Jane Doe"},
      {"letters of code page 437", "Zo\xc3\xab \xc3\x91" "and\xc3\xba", "Zo\x89 \xa5" "and\xa3"},
      {"a box-drawing character", "\xe2\x95\x90", "\xcd"},
      {"what code page 437 lacks", "\xe2\x82\xac uro \xe6\x97\xa5", "? uro ?"},
      {"a byte that is no UTF-8", "A\xff" "B", "A?B"},
      {"an empty name", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ran ran = RunProgram("/", {std::string(SLEUTHER_SOURCE_DIR) + "/scripts/cp437", c.typed});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.output, c.stored);
  }
}

}  // namespace
}  // namespace sleuther_test
