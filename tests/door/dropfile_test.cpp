/*
 * Writes drop files in eight BBS layouts to a temporary directory, reads them back through
 * ReadDropFile and compares the caller facts, type, status or message with literal expectations.
 * Lines and PcBoard build the bytes, LayoutCases holds one well-formed example per layout, and
 * ExpectFacts compares the facts field by field. The table tests write a case's file just before
 * reading it, often under a name an earlier case used, so they need each write to replace the old
 * contents. ASSERT_TRUE ends a test at the first file that fails to read, while the EXPECT checks
 * let the remaining cases run.
 */
#include "door/dropfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/visit_harness.h"

namespace {

using door::DropFileResult;
using door::DropFileType;
using sleuther_test::TempDir;

// Lines joined with the given line end; `fill` gives every line not named.
std::string Lines(std::size_t count, const std::vector<std::pair<std::size_t, std::string>>& named,
                  const std::string& end = "\r\n") {
  // Line numbers in `named` count from 1 and must not exceed `count`, because n - 1 indexes the
  // vector directly. Lines(12, {{7, "JOHN"}}) gives twelve lines, the seventh JOHN and the others
  // x. If a number is given twice, the later entry stands.
  std::vector<std::string> lines(count, "x");
  for (const auto& [n, text] : named) lines[n - 1] = text;
  std::string out;
  // The last line is terminated too, so the file holds exactly `count` line ends.
  for (const std::string& l : lines) out += l + end;
  return out;
}

// Makes a 127-byte record in which a field is found by its offset, not by a line number. Bytes
// that are not set stay blank.
std::string PcBoard(const std::string& name, int16_t minutes, char graphics, char port) {
  std::string b(127, ' ');
  b[11] = graphics;
  // The new text must be exactly as long as the five bytes it replaces; another length would move
  // every field behind it.
  b.replace(18, 5, "2400 ");
  std::string field = name;
  // resize pads a short name with blanks and cuts a longer one at 25 characters, so the field
  // fills offsets 84 to 108 and ends right before the minutes.
  field.resize(25, ' ');
  b.replace(84, 25, field);
  // Minutes are stored low byte first, negatives in two's complement: 33 becomes the hex bytes 21
  // 00, and -3 becomes FD FF.
  b[109] = static_cast<char>(minutes & 0xff);
  b[110] = static_cast<char>((minutes >> 8) & 0xff);
  b[125] = port;
  return b;
}

// One drop file and what reading it must give. The file name counts as much as the bytes, since
// the layout is chosen from the path.
struct LayoutCase {
  const char* file;
  std::string bytes;
  DropFileType type;
  door::CallerFacts facts;  // location stays "Nowhere"
};

// All five parameters are strings, so swapped arguments compile without complaint: port comes
// before minutes, and graphics comes last.
door::CallerFacts Facts(const char* name, const char* speed, const char* port, const char* minutes,
                        const char* graphics) {
  door::CallerFacts f;
  f.name = name;
  f.speed = speed;
  f.port = port;
  f.minutes = minutes;
  f.graphics = graphics;
  return f;
}

std::vector<LayoutCase> LayoutCases() {
  return {
      {"DORINFO1.DEF",
       Lines(12, {{4, "COM2"}, {5, "2400 BAUD,N,8,1"}, {7, "JOHN"}, {8, "O'BRIEN"}, {10, "1"}, {12, "45"}}),
       DropFileType::Dorinfo, Facts("JOHN O'BRIEN", "2400 BAUD,N,8,1", "2", "45", "1")},
      {"DOOR.SYS", Lines(20, {{1, "COM1:"}, {2, "38400"}, {10, "JANE DOE"}, {19, "60"}, {20, "GR"}}),
       DropFileType::DoorSys, Facts("JANE DOE", "38400 Baud", "1", "60", "1")},
      {"INFO.BBS", Lines(9, {{1, "SAM SPADE"}, {2, "2400"}, {3, "2"}, {5, "FALSE"}, {7, "30"}, {8, "TRUE"}}),
       DropFileType::InfoBbs, Facts("SAM SPADE", "2400", "2", "30", "1")},
      {"CALLINFO.BBS",
       Lines(29, {{1, "NERO WOLFE"}, {2, "3"}, {5, "20"}, {6, "COLOR"}, {28, "REMOTE"}, {29, "COM3"}}),
       DropFileType::CallInfo, Facts("NERO WOLFE", "9600 Baud", "3", "20", "1")},
      {"SFDOORS.DAT", Lines(11, {{2, "MISS MARPLE"}, {5, "1200"}, {6, "1"}, {7, "25"}, {10, "TRUE"}}),
       DropFileType::SfDoors, Facts("MISS MARPLE", "1200 Baud", "1", "25", "1")},
      {"CHAIN.TXT", Lines(30, {{3, "Hercule Poirot"}, {14, "1"}, {16, "659"}, {20, "2400"}, {21, "1"}}),
       DropFileType::ChainTxt, Facts("Hercule Poirot", "2400", "1", "10", "1")},
      {"PCBOARD.SYS", PcBoard("PHILIP MARLOWE", 33, 'Y', '2'), DropFileType::PcBoard,
       Facts("PHILIP MARLOWE", "2400", "2", "33", "1")},
      {"DOOR32.SYS",
       Lines(11, {{1, "2"}, {2, "0"}, {3, "115200"}, {6, "Thomas Magnum"}, {7, "Magnum"}, {9, "75"}, {10, "1"},
                  {11, "3"}}),
       DropFileType::Door32, Facts("Magnum", "115200 Baud", "1", "75", "1")},
  };
}

void ExpectFacts(const door::CallerFacts& got, const door::CallerFacts& want, const std::string& what) {
  EXPECT_EQ(got.name, want.name) << what;
  EXPECT_EQ(got.speed, want.speed) << what;
  EXPECT_EQ(got.port, want.port) << what;
  EXPECT_EQ(got.minutes, want.minutes) << what;
  EXPECT_EQ(got.graphics, want.graphics) << what;
  // Compared with a fixed text rather than with `want`, so a layout that started to fill in the
  // location would fail here.
  EXPECT_EQ(got.location, "Nowhere") << what;
}

TEST(DropFile, EachLayoutWithCrLfAndWithLf) {
  TempDir dir;
  for (const LayoutCase& c : LayoutCases()) {
    dir.Write(c.file, c.bytes);
    DropFileResult r = door::ReadDropFile(dir.File(c.file));
    ASSERT_TRUE(r.ok()) << c.file << ": " << r.message;
    EXPECT_EQ(r.file.type, c.type) << c.file;
    ExpectFacts(r.file.facts, c.facts, c.file);

    // This layout has no line ends to convert, so the LF round does not apply to it.
    if (c.type == DropFileType::PcBoard) continue;
    std::string lf = c.bytes;
    // Erasing one byte where a CR LF pair starts removes the CR and leaves the LF. Each pass
    // leaves one pair fewer, so the loop ends when none is found.
    for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
    dir.Write(c.file, lf);
    r = door::ReadDropFile(dir.File(c.file));
    ASSERT_TRUE(r.ok()) << c.file << " (LF): " << r.message;
    ExpectFacts(r.file.facts, c.facts, std::string(c.file) + " (LF)");
  }
}

TEST(DropFile, LowerCaseNamesAreFoundAndOpenedAsGiven) {
  TempDir dir;
  // On a case-sensitive file system DOOR.SYS does not exist here, so the read succeeds only if the
  // path is opened in the spelling it was given, while the layout is still recognised without
  // regard to case.
  dir.Write("door.sys", LayoutCases()[1].bytes);
  DropFileResult r = door::ReadDropFile(dir.File("door.sys"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.file.facts.name, "JANE DOE");
}

// Works on the path text alone; none of these files is created. The whole path is searched, not
// just the last part: /bbs/SF/USER.DAT counts as SfDoors because SF and .DAT both occur in it.
// Upper and lower case are equal, and both kinds of slash are accepted.
TEST(DropFile, TypeFromThePath) {
  struct Case {
    const char* path;
    DropFileType type;
  } cases[] = {
      {"C:\\BBS\\NODE1\\DOOR.SYS", DropFileType::DoorSys},
      {"/bbs/node1/door.sys", DropFileType::DoorSys},
      {"/bbs/DORINFO1.DEF", DropFileType::Dorinfo},
      {"/bbs/dorinfo3.def", DropFileType::Dorinfo},
      {"/bbs/INFO.BBS", DropFileType::InfoBbs},
      {"/bbs/CALLINFO.BBS", DropFileType::CallInfo},  // CALLINF wins inside its own name
      {"/callinfo.bbs", DropFileType::CallInfo},
      {"/bbs/callinf/INFO.BBS", DropFileType::InfoBbs},
      {"/bbs/SFDOORS.DAT", DropFileType::SfDoors},
      {"/bbs/SF/USER.DAT", DropFileType::SfDoors},
      {"/bbs/sfnode/DOOR.SYS", DropFileType::DoorSys},  // "SF" without ".DAT"
      {"/bbs/chain.txt", DropFileType::ChainTxt},
      {"/bbs/PCBOARD.SYS", DropFileType::PcBoard},
      {"/bbs/door32.sys", DropFileType::Door32},
      {"/bbs/chain.txt.d/DOOR.SYS", DropFileType::ChainTxt},  // a later key in a directory wins
      {"/pcboard/DORINFO1.DEF", DropFileType::PcBoard},
      {"/bbs/USER.TXT", DropFileType::None},
      {"", DropFileType::None},
  };
  for (const Case& c : cases) EXPECT_EQ(door::DetectDropFileType(c.path), c.type) << c.path;
}

TEST(DropFile, AwkwardContents) {
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    const char* name;
    const char* port;
    const char* minutes;
    const char* graphics;
  } cases[] = {
      {"DORINFO COM0, no ANSI", "DORINFO1.DEF",
       Lines(12, {{4, "COM0"}, {7, "JOHN"}, {8, "DOE"}, {10, "0"}, {12, "45"}}), "JOHN DOE", "0", "45", "0"},
      {"DORINFO without a last name", "DORINFO1.DEF", Lines(12, {{7, "CHER"}, {8, ""}, {10, "1"}, {12, "5"}}),
       "CHER", "x", "5", "1"},
      {"DORINFO graphics 2 becomes 1", "DORINFO1.DEF", Lines(12, {{10, "2"}, {12, "5"}}), "x x", "x", "5", "1"},
      {"DOOR.SYS NG", "DOOR.SYS", Lines(20, {{1, "COM2:"}, {10, "A B"}, {19, "9"}, {20, "NG"}}), "A B", "2", "9",
       ""},
      {"DOOR.SYS short port line", "DOOR.SYS", Lines(20, {{1, "CO"}, {10, "A"}, {19, "9"}, {20, "GR"}}), "A", "",
       "9", "1"},
      {"CHAIN.TXT 600 seconds", "CHAIN.TXT", Lines(30, {{3, "A"}, {16, "600"}}), "A", "x", "10", "x"},
      {"INFO.BBS local", "INFO.BBS", Lines(9, {{1, "A"}, {3, "1"}, {5, "TRUE"}, {7, "3"}, {8, "FALSE"}}), "A", "0",
       "3", ""},
      {"CALLINFO local", "CALLINFO.BBS", Lines(29, {{1, "A"}, {2, "5"}, {5, "3"}, {28, "LOCAL"}, {29, "COM1"}}),
       "A", "0", "3", ""},
      {"names trimmed at both ends", "DOOR.SYS", Lines(20, {{10, "  PADDED NAME  "}, {19, "9"}}), "PADDED NAME",
       "", "9", ""},
      {"minutes below zero", "DOOR.SYS", Lines(20, {{10, "A"}, {19, "-5"}}), "A", "", "0", ""},
      {"minutes beyond a day", "DOOR.SYS", Lines(20, {{10, "A"}, {19, "99999999"}}), "A", "", "1440", ""},
      {"minutes not a number", "DOOR.SYS", Lines(20, {{10, "A"}, {19, "lots"}}), "A", "", "lots", ""},
      {"PCBOARD name and blanks", "PCBOARD.SYS", PcBoard("ROB ROY", 20, 'N', '1'), "ROB ROY", "1", "20", ""},
      {"PCBOARD negative minutes", "PCBOARD.SYS", PcBoard("A", -3, 'Y', '1'), "A", "1", "0", "1"},
      {"DOOR32 empty handle name", "DOOR32.SYS", Lines(11, {{1, "0"}, {6, "Real Person"}, {7, ""}, {9, "5"}, {10, "0"}}),
       "Real Person", "0", "5", ""},
      {"DOS end-of-file mark", "DOOR.SYS", Lines(20, {{10, "A"}, {19, "9"}}) + "\x1a", "A", "", "9", ""},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.Write(c.file, c.bytes);
    DropFileResult r = door::ReadDropFile(dir.File(c.file));
    // Failures are labelled with c.what because many cases share a file name.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.message;
    EXPECT_EQ(r.file.facts.name, c.name) << c.what;
    EXPECT_EQ(r.file.facts.port, c.port) << c.what;
    EXPECT_EQ(r.file.facts.minutes, c.minutes) << c.what;
    EXPECT_EQ(r.file.facts.graphics, c.graphics) << c.what;
  }
}

// A host that copies what a user typed at sign-up into the drop file can
// hand the door escape sequences; the name keeps only its text.
TEST(DropFile, NamesLoseTheirControlCharactersInEveryLayout) {
  const std::string evil = "Evil\x1b[6n\x1b]0;owned\x07 \x8e" "ric\b\x7f\x01";
  // Only the control bytes themselves go: ESC, BEL, backspace, DEL and 01 vanish, while the
  // printable rest of a sequence, such as [6n, stays. The high byte 8E is kept, as it stands for a
  // character and not a control.
  const std::string clean = "Evil[6n]0;owned \x8e" "ric";
  // Some literals are split because a hex escape swallows every hex digit after it: written in one
  // piece, "\x1b" "7Evil" would begin with the escape 1b7E. The cases also fix the order of work:
  // controls must be gone before a name is trimmed or judged empty, or Cher would keep a blank at
  // its end.
  struct Case {
    const char* what;
    const char* file;
    std::string bytes;
    std::string name;
  } cases[] = {
      {"DORINFO first and last", "DORINFO1.DEF", Lines(12, {{7, "\x1b" "7Evil"}, {8, "\x1b[s\x80ve\x7f"}, {12, "5"}}),
       "7Evil [s\x80ve"},
      {"DORINFO last name only controls", "DORINFO1.DEF", Lines(12, {{7, "Cher"}, {8, "\x1b\x07"}, {12, "5"}}), "Cher"},
      {"DOOR.SYS", "DOOR.SYS", Lines(20, {{10, evil}, {19, "9"}}), clean},
      {"INFO.BBS", "INFO.BBS", Lines(9, {{1, evil}, {7, "3"}}), clean},
      {"CALLINFO", "CALLINFO.BBS", Lines(29, {{1, evil}, {5, "3"}}), clean},
      {"SFDOORS", "SFDOORS.DAT", Lines(11, {{2, evil}, {7, "3"}}), clean},
      {"CHAIN.TXT", "CHAIN.TXT", Lines(30, {{3, evil}, {16, "60"}}), clean},
      {"PCBOARD.SYS", "PCBOARD.SYS", PcBoard("Bad\x1b[2J\x07" "Bob\x7f\x8e", 20, 'Y', '1'), "Bad[2JBob\x8e"},
      {"DOOR32 handle", "DOOR32.SYS", Lines(11, {{1, "0"}, {6, "Real"}, {7, evil}, {9, "5"}}), clean},
      // A handle of nothing but controls is no handle: the real name stands.
      {"DOOR32 handle only controls", "DOOR32.SYS",
       Lines(11, {{1, "0"}, {6, "Real\x1b[1mName"}, {7, "\x1b\x07\t"}, {9, "5"}}), "Real[1mName"},
      {"blanks left at an end once controls are gone", "DOOR.SYS",
       Lines(20, {{10, "\x1b Spaced \x07"}, {19, "9"}}), "Spaced"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.Write(c.file, c.bytes);
    DropFileResult r = door::ReadDropFile(dir.File(c.file));
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.message;
    EXPECT_EQ(r.file.facts.name, c.name) << c.what;
  }
}

// Codes 1 to 4 stand for speeds, and not in rising order: 3 is 9600 but 4 is 2400. Fractions round
// to the nearest whole code, halves to the even one, so 2.5 becomes 2 (1200 Baud) and 3.5 becomes
// 4 (2400 Baud). Other numbers pass through without the word Baud, and an empty line reads as 0.
TEST(DropFile, CallInfoSpeedCodes) {
  struct Case {
    const char* line2;
    const char* speed;
  } cases[] = {{"1", "300 Baud"},   {"2", "1200 Baud"}, {"3", "9600 Baud"}, {"4", "2400 Baud"},
               {"5", "5"},          {"2.5", "1200 Baud"}, {"3.5", "2400 Baud"}, {"14400", "14400"},
               {"", "0"}};
  TempDir dir;
  for (const Case& c : cases) {
    dir.Write("CALLINFO.BBS", Lines(29, {{1, "A"}, {2, c.line2}, {5, "3"}}));
    DropFileResult r = door::ReadDropFile(dir.File("CALLINFO.BBS"));
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.file.facts.speed, c.speed) << c.line2;
  }
}

TEST(DropFile, Door32HandOver) {
  TempDir dir;
  dir.Write("door32.sys", Lines(11, {{1, "2"}, {2, "7"}, {7, "Nick"}, {9, "30"}, {10, "1"}, {11, "4"}}, "\n"));
  DropFileResult r = door::ReadDropFile(dir.File("door32.sys"));
  ASSERT_TRUE(r.ok()) << r.message;
  EXPECT_EQ(r.file.commType, 2);
  EXPECT_EQ(r.file.commHandle, 7);
  EXPECT_EQ(r.file.node, 4);
}

TEST(DropFile, SamplesFromHosts) {
  // These files are read in place and must exist under SLEUTHER_SAMPLES_DIR. The speed Telne in
  // the PCBoard case is what fits the five-byte speed field.
  const std::string dir = std::string(SLEUTHER_SAMPLES_DIR) + "/dropfiles/";
  struct Case {
    const char* path;
    DropFileType type;
    door::CallerFacts facts;
  } cases[] = {
      {"synchronet-doorsys/DOOR.SYS", DropFileType::DoorSys,
       Facts("Rob O'Malley-Jones", "38400 Baud", "1", "59", "1")},
      {"wwiv-chain/chain.txt", DropFileType::ChainTxt, Facts("Jack O'Neill", "38400", "1", "59", "1")},
      {"enigma-dorinfo/DORINFO1.DEF", DropFileType::Dorinfo, Facts("Night Night", "57600", "1", "546", "1")},
      {"synchronet-pcboard/PCBOARD.SYS", DropFileType::PcBoard,
       Facts("Rob O'Malley-Jones", "Telne", "1", "59", "1")},
  };
  for (const Case& c : cases) {
    DropFileResult r = door::ReadDropFile(dir + c.path);
    ASSERT_TRUE(r.ok()) << c.path << ": " << r.message;
    EXPECT_EQ(r.file.type, c.type) << c.path;
    ExpectFacts(r.file.facts, c.facts, c.path);
  }
}

// A known name without a file and a file with an unknown name give the same status and wording.
// The first read has to come while the directory is still empty.
TEST(DropFile, MissingOrUnrecognisedFiles) {
  TempDir dir;
  DropFileResult r = door::ReadDropFile(dir.File("DOOR.SYS"));
  EXPECT_EQ(r.status, DropFileResult::Status::NotFound);
  EXPECT_EQ(r.message, "ERROR: " + dir.File("DOOR.SYS") + " not found or BBS type not recognized");

  dir.Write("USER.TXT", "hello\r\n");
  r = door::ReadDropFile(dir.File("USER.TXT"));
  EXPECT_EQ(r.status, DropFileResult::Status::NotFound);
  EXPECT_EQ(r.message, "ERROR: " + dir.File("USER.TXT") + " not found or BBS type not recognized");
}

// The length cases sit just under the limit, 29 of 30 lines and 126 of 127 bytes, so a limit that
// is off by one is caught. An empty file shares the TooShort status but has its own wording.
TEST(DropFile, ShortEmptyAndBinaryFilesSayWhatIsWrong) {
  // The binary case passes the length 5 to std::string because the literal holds a NUL; without it
  // the string would stop at AB and the file would be plain text.
  struct Case {
    const char* file;
    std::string bytes;
    DropFileResult::Status status;
    std::string message;  // after "ERROR: <path> "
  } cases[] = {
      {"DOOR.SYS", Lines(3, {}), DropFileResult::Status::TooShort,
       "is too short: a DOOR.SYS drop file has 20 lines, this one 3"},
      {"DOOR.SYS", "", DropFileResult::Status::TooShort, "is empty: a DOOR.SYS drop file has 20 lines, this one 0"},
      {"CHAIN.TXT", Lines(29, {}, "\n"), DropFileResult::Status::TooShort,
       "is too short: a CHAIN.TXT drop file has 30 lines, this one 29"},
      {"PCBOARD.SYS", std::string(126, 'x'), DropFileResult::Status::TooShort,
       "is too short: a PCBOARD.SYS drop file has 127 bytes, this one 126"},
      {"DOOR.SYS", Lines(20, {{10, std::string("AB\0CD", 5)}}), DropFileResult::Status::NotText,
       "is not a text file: line 10 holds binary data where a DOOR.SYS drop file has text"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.Write(c.file, c.bytes);
    DropFileResult r = door::ReadDropFile(dir.File(c.file));
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_EQ(r.message, "ERROR: " + dir.File(c.file) + " " + c.message);
  }
}

TEST(DropFile, DirectoryWithADropFileNameIsNoDropFile) {
  TempDir dir;
  std::string path = dir.File("DOOR.SYS");
  // Must succeed before the read, since a missing path would give the not found message instead.
  // Opening a directory for reading can succeed on POSIX systems, so a successful open does not
  // prove there is a file to read.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  DropFileResult r = door::ReadDropFile(path);
  EXPECT_FALSE(r.ok());
  EXPECT_EQ(r.message, "ERROR: " + path + " is not a regular file");
}

TEST(DropFile, VeryLongNameIsKept) {
  TempDir dir;
  // Text layouts set no limit on the name at this length, unlike the 25-byte field of PCBOARD.SYS:
  // all 500 characters must come back.
  std::string name(500, 'Q');
  dir.Write("DOOR.SYS", Lines(20, {{10, name}, {19, "9"}}));
  DropFileResult r = door::ReadDropFile(dir.File("DOOR.SYS"));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.file.facts.name, name);
}

}  // namespace
