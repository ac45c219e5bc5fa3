// Notes between players: what the caller sees when notes are shown and
// written, the MESSAGES.DAT records left behind, and a writer meeting a
// reader on another node.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/game/messages_visit_run.h"

namespace sleuther_test {
namespace {

using gamefiles::MessageRecord;

// Shorthand for the one shared set of ANSI codes. It is a call and not a namespace-scope object
// because kAddresseePrompt below is built from it before main runs; the static inside AnsiCodes is
// constructed on first use, so it is ready by then.
const door::ColourCodes& C() { return AnsiCodes(); }

// Takes the fields in the order a note is shown, so the sender comes last. A note the game has
// just written is expected with days set to 1.
MessageRecord Note(int16_t days, const std::string& to, const std::string& line1,
                   const std::string& line2, const std::string& line3, const std::string& from) {
  MessageRecord note;
  note.DaysOnSystem = days;
  note.Recipient = to;
  note.TextLine1 = line1;
  note.TextLine2 = line2;
  note.TextLine3 = line3;
  note.Sender = from;
  return note;
}

// The recipient marker alone makes a record free. The leftover text and sender are there on
// purpose: where a test compares the file after a write, they show that the new note replaced the
// whole record and not just the marker.
MessageRecord FreeNote() {
  return Note(0, gamefiles::kFreeMarker, "an old note", "", "", "Someone Gone");
}

// Records lie end to end with no header, so record n starts at (n - 1) * kSize. An empty list
// gives an empty string, which the tests use as the zero-length file.
std::string FileOf(const std::vector<MessageRecord>& notes) {
  std::string bytes;
  for (const MessageRecord& note : notes) bytes += RecordBytes(note);
  return bytes;
}

// One note on the screen, every field at its full width.
std::string NoteBytes(const MessageRecord& n) {
  // The text lines are padded to 79 although the entry field is 78 wide, so even a completely
  // filled line is shown with a blank at its end. An empty line is not skipped but appears as 79
  // blanks. The days are the one value printed without padding.
  return Ln(C().magenta + "You have a message...") + "\r\n" +
         Ln(C().white + "Days on system: " + C().yellow + std::to_string(n.DaysOnSystem)) +
         Ln(C().white + "            TO: " + C().yellow + Padded(n.Recipient, 30)) + "\r\n" +
         Ln(C().green + Padded(n.TextLine1, 79)) + Ln(C().green + Padded(n.TextLine2, 79)) +
         Ln(C().green + Padded(n.TextLine3, 79)) + "\r\n" +
         Ln(C().white + "FROM: " + C().yellow + Padded(n.Sender, 30)) + "\r\n" + PauseBytes();
}

// The heading and the closing line come even when nothing is shown. Each note ends in a pause and
// so does the closing line, so a run showing n notes needs n + 1 answers from the caller.
std::string CheckBytes(const std::vector<MessageRecord>& shown) {
  std::string bytes = "\r\n" + Ln(C().yellow + "Checking for messages.....") + "\r\n";
  for (const MessageRecord& note : shown) bytes += NoteBytes(note);
  return bytes + "\r\n" + Ln(C().yellow + "End of messages......") + "\r\n" + PauseBytes();
}

// Answers `count` pauses in a row. For CheckMessages, count the notes shown plus one for the
// closing line; with too few, the game is left waiting at a prompt.
std::vector<Step> Continues(std::size_t count) {
  return std::vector<Step>(count, Step{"}ontinue.", "C"});
}

// The recipient is matched as a whole name without regard to case, and so is "All". A leading
// blank makes a different name, as it is not trimmed. Notes to all are shown to their own writer
// too: toAllUpperCase is sent by Test Caller and still appears.
TEST(CheckMessagesTest, ShowsEveryLiveNoteForTheCallerOrAllInRecordOrder) {
  const MessageRecord toCallerLowerCase = Note(3, "test caller", "Meet me in the Kitchen.",
                                               "Bring the BFH.", "", "Player Two");
  const MessageRecord toAll = Note(1, "All", "Dennis Dell is innocent.", "", "\x82t\xe9", "Eve");
  const MessageRecord toAllUpperCase = Note(4, "ALL", "", "", "Last line only", "Test Caller");
  const MessageRecord toSomeoneElse = Note(2, "Player Two", "Not for you", "", "", "Eve");
  const MessageRecord leadingBlank = Note(1, " Test Caller", "Never shown", "", "", "Eve");
  // A freed record still holds what it held before; only the marker counts.
  MessageRecord freedForCaller = Note(0, gamefiles::kFreeMarker, "gone", "", "", "Eve");

  struct Case {
    const char* name;
    bool fileExists;
    std::vector<MessageRecord> file;
    std::vector<MessageRecord> shown;
  };
  const Case cases[] = {
      {"missing file", false, {}, {}},
      {"empty file", true, {}, {}},
      {"only free records", true, {FreeNote(), freedForCaller}, {}},
      {"mixed",
       true,
       {toSomeoneElse, toCallerLowerCase, freedForCaller, toAll, leadingBlank, toAllUpperCase},
       {toCallerLowerCase, toAll, toAllUpperCase}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    if (c.fileExists) {
      dir.Write("MESSAGES.DAT", FileOf(c.file));
    } else {
      // The game directory may already hold this file, so the missing-file case removes it. The
      // result is ignored because a file that was never there suits the case equally well.
      std::remove(dir.File("MESSAGES.DAT").c_str());
    }
    const std::string before = c.fileExists ? dir.Read("MESSAGES.DAT") : "";
    OpRun run;
    run.op = game::CheckMessages;
    // One answer for each note and one for the closing line: the mixed case shows 3 of its 6
    // records and so needs 4.
    OpResult r = RunOp(dir, Continues(c.shown.size() + 1), run);
    EXPECT_EQ(r.screen, CheckBytes(c.shown));
    // Reading changes nothing, and never creates the file.
    EXPECT_EQ(dir.Exists("MESSAGES.DAT"), c.fileExists);
    // LeaveMessage creates a missing note file under the lower-case name, so a file made by
    // mistake while reading has to be looked for under that spelling as well.
    EXPECT_FALSE(dir.Exists("messages.dat") && !c.fileExists);
    if (c.fileExists) {
      // Compared inside EXPECT_TRUE so that a failure does not print whole binary records.
      EXPECT_TRUE(dir.Read("MESSAGES.DAT") == before);
    }
  }
}

TEST(CheckMessagesTest, AWriterOnAnotherNodeIsWaitedForThroughTheRetryPrompt) {
  GameDir dir;
  const MessageRecord toAll = Note(2, "All", "Hello", "", "", "Eve");
  dir.Write("MESSAGES.DAT", FileOf({toAll}));
  LockHolder writer(dir, "MESSAGES.DAT", gamefiles::Sharing::Exclusive);
  ASSERT_TRUE(writer.held());
  OpRun run;
  // The hook that waits for the holder is static state of the process it is set in, so it has to
  // be armed from inside the visit and not from the test body.
  run.setUp = [&](game::Visit&) { writer.ArmInVisit(); };
  run.op = game::CheckMessages;
  std::vector<Step> steps = {{"Lets try again..", ""}};
  // Three answers follow the refusal: one for the retry prompt, one for the single note and one
  // for the closing line.
  for (const Step& s : Continues(3)) steps.push_back(s);
  OpResult r = RunOp(dir, steps, run);
  // This reads the holder's last byte and reaps its process, so it belongs after the run. Called
  // earlier, it would block until the holder's 20-second wait for a refusal ran out.
  EXPECT_TRUE(writer.SawAttemptAndLetGo());
  std::string expected = CheckBytes({toAll});
  const std::string head = "\r\n" + Ln(C().yellow + "Checking for messages.....") + "\r\n";
  // The heading is sent before the file is opened, so the refusal appears right behind it and the
  // heading is not repeated after the retry. Only the length of `head` is used, so its text must
  // stay the same as the start of CheckBytes.
  expected.insert(head.size(), RetryBytes());
  EXPECT_EQ(r.screen, expected);
}

// Many notes for the caller are read a few dozen at a time, the file let go
// at every pause: a note written meanwhile after the last one read is shown
// in its turn, and every note appears once, in record order.
TEST(CheckMessagesTest, ManyNotesAreShownInBatchesWithTheFileFreeAtEveryPause) {
  GameDir dir;
  std::vector<MessageRecord> notes;
  for (int n = 1; n <= 70; ++n) {
    notes.push_back(Note(1, n % 2 ? "Test Caller" : "All", "note " + std::to_string(n), "", "", "Eve"));
    // A note for somebody else after every tenth one keeps the record number and the count of
    // notes shown apart: 70 notes shown and 7 skipped make 77 records, and note 40 is record 43.
    if (n % 10 == 0) notes.push_back(Note(1, "Someone Else", "not shown", "", "", "Eve"));
  }
  dir.Write("MESSAGES.DAT", FileOf(notes));
  const MessageRecord late = Note(1, "test caller", "written at note 40", "", "", "Other Node");
  std::vector<Step> steps;
  for (int n = 1; n <= 71; ++n) {
    Step pause("}ontinue.", "C");
    // `n` is captured by value because the step runs long after this loop has moved on. `dir` and
    // `late` are captured by reference and must outlive the RunOp call.
    pause.whileWaiting = [&dir, n, &late] {
      EXPECT_EQ(FilesHeld(dir), "") << "at note " << n;
      // Appended as record 78 while the caller is still at record 43, so the late note must turn
      // up as the 71st shown. That is why the loop prepares 71 pauses for 70 original notes.
      if (n == 40) dir.Write("MESSAGES.DAT", dir.Read("MESSAGES.DAT") + RecordBytes(late));
    };
    steps.push_back(pause);
  }
  // Waiting for the closing line by itself, before the last answer, separates the 71 pauses of the
  // notes from the one that ends the listing.
  steps.push_back({"End of messages......", ""});
  steps.push_back({"}ontinue.", "C"});
  OpRun run;
  run.op = game::CheckMessages;
  OpResult r = RunOp(dir, steps, run);
  ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
  std::vector<MessageRecord> shown;
  for (const MessageRecord& note : notes) {
    if (note.Recipient != "Someone Else") shown.push_back(note);
  }
  shown.push_back(late);
  EXPECT_TRUE(r.screen == CheckBytes(shown)) << ScreenAt(r.screen, CheckBytes(shown));
}

// --- Leaving a note ----------------------------------------------------------

const std::string kAddresseePrompt = C().yellow + "Enter {" + C().cyan + "Player NAME" + C().yellow +
                                     "} OR {" + C().cyan + "ALL" + C().yellow + "} OR " + C().cyan +
                                     "ENTER/RETURN ";

// The order matters. RunOp puts the visit in slot 1, so the caller's record has to be added first,
// and ListingBytes expects the two names in this same order.
void AddPlayers(GameDir& dir) {
  dir.AddPlayer(MakePlayer("Test Caller", 3, 4));
  dir.AddPlayer(MakePlayer("Player Two", 1, 1));
}

// The listing and the addressee prompt, the caller typing `addressee`.
std::string ListingBytes(const std::string& addressee) {
  // The caller's own name is part of the listing. The addressee is echoed exactly as typed, while
  // the capitalised form first appears on the TO line of NoteEntryBytes.
  return ClearBytes() + Ln(C().white + "Other Players") + Ln(C().cyan + "-------------") +
         Ln(C().yellow + Padded("Test Caller", 30)) + Ln(C().yellow + Padded("Player Two", 30)) +
         "\r\n" + Ln(C().magenta + "You may enter up to three lines of 78 charcters each.") + "\r\n" +
         InputBytes(kAddresseePrompt, 30, addressee);
}

// `to` is the name as it will be stored, not as it was typed. `lines` holds just the lines the
// caller got to enter, so a note refused after its first line passes one.
std::string NoteEntryBytes(const std::string& to, const std::vector<std::string>& lines) {
  std::string bytes = "\r\n" + Ln(C().white + "TO: " + C().yellow + to) + "\r\n";
  for (const std::string& line : lines) bytes += InputBytes("", 78, line);
  return bytes;
}

// The answering key is not echoed: the same bytes are expected after Y and after N. The sender is
// fixed as Test Caller, the name these tests write under.
std::string SendQuestionBytes() {
  return "\r\n" + Ln(C().white + "FROM: " + C().yellow + "Test Caller") + "\r\n" +
         "Send this message? {Y/N}" + "\r\n";
}

// The caller addresses `to`, types three lines and answers `answer`.
std::vector<Step> WriteNote(const std::string& to, const std::vector<std::string>& lines,
                            const std::string& answer) {
  // The editor draws its 78-cell field and then moves the cursor back with ESC[78D, so waiting for
  // that sequence means the next line is ready for typing. The addressee's field is 30 wide and
  // cannot be mistaken for it. The answer is a single key and takes no Enter.
  std::vector<Step> steps = {{"ENTER/RETURN ", to + "\r"}};
  for (const std::string& line : lines) steps.push_back({"\x1b[78D", line + "\r"});
  steps.push_back({"{Y/N}", answer});
  return steps;
}

// Fills the entry field to its last cell, to show that no character is lost at the edge.
const std::string kLine78(78, 'z');

TEST(LeaveMessageTest, WritesTheNoteAsTypedWithTheAddresseeCapitalised) {
  struct Case {
    const char* name;
    std::string typedTo;
    std::string storedTo;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"all in any case", "aLl", "All", {"Who has the BFH?", "", "\x94\x81\xe1 stay"}},
      {"a player typed in lower case", "player two", "Player Two", {"", "", ""}},
      {"the writer himself", "TEST CALLER", "Test Caller", {kLine78, "x", kLine78}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    AddPlayers(dir);
    const std::string callerBefore = dir.Read("players.dat");
    OpRun run;
    // A recognisable notebook. If listing the players decoded another record over the caller's
    // own, the report after the operation would come back different.
    run.setUp = [](game::Visit& v) { v.record.Notebook = "X---------------------"; };
    run.op = game::LeaveMessage;
    run.report = [](game::Visit& v) { return v.record.Notebook; };
    OpResult r = RunOp(dir, WriteNote(c.typedTo, c.lines, "Y"), run);
    // The typed spelling is expected in the echo and the stored spelling on the TO line, for
    // example "aLl" first and then "All".
    EXPECT_EQ(r.screen, ListingBytes(c.typedTo) + NoteEntryBytes(c.storedTo, c.lines) +
                            SendQuestionBytes());
    EXPECT_TRUE(dir.Read("MESSAGES.DAT") ==
                FileOf({Note(1, c.storedTo, c.lines[0], c.lines[1], c.lines[2], "Test Caller")}));
    // The listing reads other records without touching the caller's own.
    EXPECT_EQ(r.report, "X---------------------");
    EXPECT_TRUE(dir.Read("players.dat") == callerBefore);
  }
}

// ProperName would lower a board's tag: the record's letters stand instead.
TEST(LeaveMessageTest, ABoardsCallerIsAddressedAsTheRecordNamesIt) {
  GameDir dir;
  dir.AddPlayer(MakePlayer("Test Caller", 3, 4));
  dir.AddPlayer(MakePlayer("Jane Doe@DOVE", 1, 1));
  const std::vector<std::string> lines = {"Meet me in the Kitchen", "", ""};
  OpRun run;
  run.op = game::LeaveMessage;
  OpResult r = RunOp(dir, WriteNote("jane doe@dove", lines, "Y"), run);
  // ListingBytes has Player Two built in, so the whole screen cannot be compared here and just the
  // TO line is looked for.
  EXPECT_NE(r.screen.find("TO: " + C().yellow + "Jane Doe@DOVE"), std::string::npos) << r.screen;
  EXPECT_TRUE(dir.Read("MESSAGES.DAT") == FileOf({Note(1, "Jane Doe@DOVE", lines[0], "", "", "Test Caller")}));
}

// Each case stops at a different point, and `afterListing` holds all that may follow the
// addressee. Enter alone ends without any message or pause. "Player" is only the beginning of an
// existing name and is not accepted for it.
TEST(LeaveMessageTest, EndsWithoutWritingWhenTheNoteCannotOrShouldNotGo) {
  const std::string cantFind =
      "\r\n" + Ln(C().magenta + "I can't find that Player in the mansion anywhere?") + "\r\n" +
      PauseBytes();
  const std::string refused =
      "\r\n" + Ln(C().magenta + "Sorry, a message can't carry control characters. Nothing was sent.") +
      "\r\n" + PauseBytes();
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::string afterListing;  // the bytes after the addressee's line
    std::string typedTo;
  };
  // The refusal for "All" with a bell, instead of the can't-find message, shows that control
  // characters are checked before the name is looked up. Text lines are checked as each is
  // entered, so a bell in the first line means the second is never asked for. The literal "\x9c"
  // "2" is split because a hex escape would otherwise take the 2 as another digit.
  const Case cases[] = {
      {"Enter at the addressee", {{"ENTER/RETURN ", "\r"}}, "", ""},
      {"a leading blank", {{"ENTER/RETURN ", " Player Two\r"}, {"}ontinue.", "C"}}, cantFind,
       " Player Two"},
      {"nobody by that name", {{"ENTER/RETURN ", "Player\r"}, {"}ontinue.", "C"}}, cantFind,
       "Player"},
      {"the caller declines", WriteNote("all", {"a", "b", "c"}, "N"),
       NoteEntryBytes("All", {"a", "b", "c"}) + SendQuestionBytes(), "all"},
      {"a control character in the addressee",
       {{"ENTER/RETURN ", "All\x07\r"}, {"}ontinue.", "C"}}, refused, "All\x07"},
      // (DEL is the caller's Backspace: the editor never lets it into a line.)
      {"a control character in a later line",
       {{"ENTER/RETURN ", "all\r"}, {"\x1b[78D", "ok\r"}, {"\x1b[78D", "\x9c" "2\x1a\r"},
        {"}ontinue.", "C"}},
       NoteEntryBytes("All", {"ok", "\x9c" "2\x1a"}) + refused, "all"},
      {"a bell in the first line",
       {{"ENTER/RETURN ", "all\r"}, {"\x1b[78D", "ring\x07\r"}, {"}ontinue.", "C"}},
       NoteEntryBytes("All", {"ring\x07"}) + refused, "all"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    AddPlayers(dir);
    // A free record is waiting, so a note saved by mistake would have a place to go and would
    // change the file.
    dir.Write("MESSAGES.DAT", FileOf({FreeNote()}));
    OpRun run;
    run.op = game::LeaveMessage;
    OpResult r = RunOp(dir, c.steps, run);
    EXPECT_EQ(r.screen, ListingBytes(c.typedTo) + c.afterListing);
    EXPECT_TRUE(dir.Read("MESSAGES.DAT") == FileOf({FreeNote()}));
  }
}

TEST(LeaveMessageTest, TakesTheFirstFreeRecordElseTheOneAfterTheLast) {
  const MessageRecord live = Note(2, "Eve", "old", "", "", "Player Two");
  const MessageRecord written = Note(1, "All", "new note", "", "", "Test Caller");
  struct Case {
    const char* name;
    bool fileExists;
    std::vector<MessageRecord> before;
    std::vector<MessageRecord> after;
  };
  // Records never move. With a live note followed by two free ones, the new note takes record 2
  // and record 3 stays free; the file grows only when no record is free.
  const Case cases[] = {
      {"first free of two", true, {live, FreeNote(), FreeNote()}, {live, written, FreeNote()}},
      {"freed record before live ones", true, {FreeNote(), live}, {written, live}},
      {"none free", true, {live, live}, {live, live, written}},
      {"empty file", true, {}, {written}},
      {"no file yet", false, {}, {written}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    AddPlayers(dir);
    if (c.fileExists) {
      dir.Write("MESSAGES.DAT", FileOf(c.before));
    } else {
      std::remove(dir.File("MESSAGES.DAT").c_str());
    }
    OpRun run;
    run.op = game::LeaveMessage;
    RunOp(dir, WriteNote("ALL", {"new note", "", ""}, "Y"), run);
    // An existing file keeps its upper-case name, while one the game has to create gets the
    // lower-case name.
    const std::string name = c.fileExists ? "MESSAGES.DAT" : "messages.dat";
    ASSERT_TRUE(dir.Exists(name));
    EXPECT_TRUE(dir.Read(name) == FileOf(c.after));
  }
}

TEST(LeaveMessageTest, AFullFileRefusesTheNoteAndStaysAsItWas) {
  GameDir dir;
  AddPlayers(dir);
  // Every record is live and the count is exactly the maximum, so there is neither a free record
  // to take nor room to append. One encoded record is repeated to avoid encoding the same note
  // kMaxRecords times.
  const std::string full = FileOf({Note(3, "Eve", "old", "", "", "Player Two")});
  std::string file;
  file.reserve(full.size() * MessageRecord::kMaxRecords);
  for (std::size_t n = 0; n < MessageRecord::kMaxRecords; ++n) file += full;
  dir.Write("MESSAGES.DAT", file);
  OpRun run;
  run.op = game::LeaveMessage;
  std::vector<Step> steps = WriteNote("all", {"one too many", "", ""}, "Y");
  // The lack of room is found only when saving, after the caller has typed everything and answered
  // Y, so the refusal brings one more pause.
  steps.push_back({"}ontinue.", "C"});
  OpResult r = RunOp(dir, steps, run);
  EXPECT_EQ(r.screen, ListingBytes("all") + NoteEntryBytes("All", {"one too many", "", ""}) +
                          SendQuestionBytes() + "\r\n" +
                          Ln(C().magenta + "Sorry, there is no room for more messages. Nothing was sent.") +
                          "\r\n" + PauseBytes());
  EXPECT_TRUE(dir.Read("MESSAGES.DAT") == file);
}

// The reads of MESSAGES.DAT alone, through the seam every file read passes.
std::size_t g_noteReads = 0;
// Stands in for pread: it counts the reads of the note file and passes every read on unchanged.
ssize_t CountNoteReads(int fd, void* buffer, std::size_t count, off_t offset) {
  std::string link;
  // The descriptor is traced back to its path through /proc, so this works on Linux only. 12 is
  // the length of "MESSAGES.DAT"; the size check keeps the subtraction from wrapping round on a
  // shorter path. The match is case-sensitive, so a file created as messages.dat would not be
  // counted.
  if (gamefiles::sys::Readlink("/proc/self/fd/" + std::to_string(fd), link) &&
      link.size() >= 12 && link.compare(link.size() - 12, 12, "MESSAGES.DAT") == 0) {
    ++g_noteReads;
  }
  // This has to go to the real calls. FileCalls().pread is this very function while the hook is
  // set, and calling it would recurse without end.
  return gamefiles::RealFileCalls().pread(fd, buffer, count, offset);
}

// Saving holds the file exclusively, every other node waiting: the search
// for a free record reads many records at a time.
TEST(LeaveMessageTest, TheSearchForAFreeRecordReadsInBatches) {
  const MessageRecord live = Note(2, "Eve", "old", "", "", "Player Two");
  const MessageRecord written = Note(1, "All", "batched", "", "", "Test Caller");
  constexpr std::size_t kRecords = 20000;
  struct Case {
    const char* name;
    std::size_t freeAt;  // 1-based; 0: none free
    // The bounds allow batches of 512 records with one read to spare. 20000 / 512 is 39, plus one
    // for the partial batch and the spare, makes 41. Record 15001 lies in the 30th batch, so 31
    // are allowed.
    std::size_t mostReads;
  } cases[] = {
      {"no free record: the note goes after the last", 0, kRecords / 512 + 2},
      {"the first free record far into the file", 15001, 15001 / 512 + 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameDir dir;
    AddPlayers(dir);
    std::vector<MessageRecord> before(kRecords, live);
    if (c.freeAt > 0) before[c.freeAt - 1] = FreeNote();
    dir.Write("MESSAGES.DAT", FileOf(before));
    OpRun run;
    run.setUp = [](game::Visit&) {
      g_noteReads = 0;
      gamefiles::FileCalls().pread = CountNoteReads;
    };
    run.op = game::LeaveMessage;
    // The real call is put back before the count is reported. The count travels as report text
    // because it is kept in the process that runs the visit.
    run.report = [](game::Visit&) {
      gamefiles::FileCalls().pread = gamefiles::RealFileCalls().pread;
      return std::to_string(g_noteReads);
    };
    OpResult r = RunOp(dir, WriteNote("all", {"batched", "", ""}, "Y"), run);
    // An empty report means the operation did not get to its end, and std::stoul would throw on
    // it.
    ASSERT_FALSE(r.report.empty());
    // At least one read must be counted; otherwise a hook that was never reached would pass the
    // upper bound.
    EXPECT_GE(std::stoul(r.report), 1u);
    EXPECT_LE(std::stoul(r.report), c.mostReads);
    std::vector<MessageRecord> after = before;
    if (c.freeAt > 0) {
      after[c.freeAt - 1] = written;
    } else {
      after.push_back(written);
    }
    EXPECT_TRUE(dir.Read("MESSAGES.DAT") == FileOf(after));
  }
}

TEST(LeaveMessageTest, AReaderOnAnotherNodeHoldsTheWriteUntilItIsDone) {
  GameDir dir;
  AddPlayers(dir);
  dir.Write("MESSAGES.DAT", FileOf({FreeNote()}));
  // A shared lock is enough to keep the writer out, since saving needs the file exclusively.
  LockHolder reader(dir, "MESSAGES.DAT", gamefiles::Sharing::SharedRead);
  ASSERT_TRUE(reader.held());
  OpRun run;
  run.setUp = [&](game::Visit&) { reader.ArmInVisit(); };
  run.op = game::LeaveMessage;
  std::vector<Step> steps = WriteNote("all", {"waited", "", ""}, "Y");
  steps.push_back({"}ontinue.", "C"});
  OpResult r = RunOp(dir, steps, run);
  EXPECT_TRUE(reader.SawAttemptAndLetGo());
  // The refusal comes after the question, so the file is not touched until the caller has answered
  // Y. Nothing more is sent once the retry succeeds.
  EXPECT_EQ(r.screen, ListingBytes("all") + NoteEntryBytes("All", {"waited", "", ""}) +
                          SendQuestionBytes() + RetryBytes());
  EXPECT_TRUE(dir.Read("MESSAGES.DAT") == FileOf({Note(1, "All", "waited", "", "", "Test Caller")}));
}

TEST(LeaveMessageTest, ACallerWithoutAnsiGetsNoCodesAtAll) {
  GameDir dir;
  AddPlayers(dir);
  OpRun run;
  run.visit.facts = VisitOptions::RemotePlainCaller();
  run.op = [](game::Visit& v) {
    game::LeaveMessage(v);
    game::CheckMessages(v);
  };
  // No fields are drawn for such a caller: the three lines are typed ahead.
  std::vector<Step> steps = {{"ENTER/RETURN ", "all\r"}, {"TO: ", "plain\r\r\r"}, {"{Y/N}", "Y"}};
  // The note goes to all, so its own writer sees it: one pause for it and one for the closing
  // line.
  for (const Step& s : Continues(2)) steps.push_back(s);
  OpResult r = RunOp(dir, steps, run);
  ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
  EXPECT_EQ(r.screen.find('\x1b'), std::string::npos) << r.screen;
  EXPECT_NE(r.screen.find("Enter {Player NAME} OR {ALL} OR ENTER/RETURN all\r\n"),
            std::string::npos);
  // The recipient keeps its 30-column width even when no colours are sent.
  EXPECT_NE(r.screen.find("            TO: All                           \r\n"), std::string::npos);
}

// The search for a free record and the write share one open, and the notes
// are shown from the one open that read them.
TEST(MessagesLockingTest, ReadingAndWritingEachUseOneOpen) {
  GameDir dir;
  AddPlayers(dir);
  dir.Write("MESSAGES.DAT", FileOf({FreeNote(), Note(1, "All", "hi", "", "", "Eve")}));
  // Both counters need a file that already exists and count from here on, so they come after the
  // set-up, whose own opens must not be included.
  OpenCounter notes(dir, "MESSAGES.DAT");
  OpenCounter players(dir, "players.dat");
  OpRun run;
  run.op = [](game::Visit& v) {
    game::LeaveMessage(v);
    game::CheckMessages(v);
  };
  std::vector<Step> steps = WriteNote("all", {"x", "", ""}, "Y");
  // The new note takes the free first record, which makes two notes to all, and the closing line
  // adds the third pause.
  for (const Step& s : Continues(3)) steps.push_back(s);
  OpResult r = RunOp(dir, steps, run);
  ASSERT_TRUE(r.visit.finished) << r.visit.failedStep;
  EXPECT_EQ(notes.Opens(), 2);
  // One open covers both the listing and the check of the addressee's name; "all" and the writing
  // itself cause no other.
  EXPECT_EQ(players.Opens(), 1);
}

// Two whole visits: a note left on one is shown at the next visit's
// start-up and again on B.
TEST(MessagesVisitTest, ANoteLeftInOneVisitIsShownAtTheNextAndOnB) {
  GameDir dir;
  // Player Two has to be on file before the first visit, or the addressee would not be found.
  dir.AddPlayer(MakePlayer("Player Two", 6, 5, "12-19-2026"));
  std::vector<Step> first = StartUpSteps();
  first.push_back({kMenuPrompt, "L"});
  for (const Step& s : WriteNote("player two", {"Look in the Attic.", "", "-- a friend"}, "Y")) {
    first.push_back(s);
  }
  first.push_back({kMenuPrompt, "Q"});
  VisitResult one = PlayVisit(dir, first);
  ASSERT_TRUE(one.finished) << one.failedStep;

  PlayOptions second;
  second.visit.facts.name = "Player Two";
  // Start-up shows the note without being asked, then "b" at the menu shows it again. The note's
  // heading is awaited without sending anything, so that the C after it answers the note's own
  // pause.
  std::vector<Step> steps = {{"Press C", "C"}, {"Num Lock is on.", "C"}, {"(East/west)", "C"},
                             {"You have a message...", ""}, {"}ontinue.", "C"},
                             {"End of messages......", "C"}, {kMenuPrompt, "b"},
                             {"}ontinue.", "C"}, {"End of messages......", "C"},
                             {kMenuPrompt, "Q"}};
  VisitResult two = PlayVisit(dir, steps, second);
  ASSERT_TRUE(two.finished) << two.failedStep;
  const std::string shown = CheckBytes(
      {Note(1, "Player Two", "Look in the Attic.", "", "-- a friend", "Test Caller")});
  std::size_t at = two.output.find(shown);
  ASSERT_NE(at, std::string::npos) << ScreenAt(two.output, shown);
  // Searching on from the end of the first showing demands a second complete one. Showing a note
  // does not free its record.
  EXPECT_NE(two.output.find(shown, at + shown.size()), std::string::npos)
      << ScreenAt(two.output, shown, at + shown.size());
}

}  // namespace
}  // namespace sleuther_test
