// Callers whose terminal speaks UTF-8 (--utf8): code page 437 goes out as
// its Unicode characters, typed UTF-8 comes in as code page 437.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "door/console.h"
#include "door/cp437.h"
#include "door/door.h"
#include "door/line.h"
#include "tests/door/line_peer.h"

namespace {

using namespace std::string_literals;
using sleuther_test::ReadAvailable;
using sleuther_test::SocketLine;
using sleuther_test::StepClock;
using sleuther_test::WriteAll;

door::LineOptions Utf8(bool telnet = false) {
  door::LineOptions o;
  o.utf8 = true;
  o.telnet = telnet;
  return o;
}

std::string Decoded(const std::vector<std::string>& pieces) {
  door::Utf8ToCp437 decoder;
  std::string out;
  for (const std::string& piece : pieces) decoder.Decode(piece, out);
  return out;
}

TEST(Utf8ToCp437, CharactersWithACodePage437Form) {
  struct Case {
    const char* what;
    std::vector<std::string> pieces;
    std::string cp437;
  } cases[] = {
      {"ASCII, controls and escape sequences as they are", {"a\x1b[A\r\x7f\x08\x11\x13"}, "a\x1b[A\r\x7f\x08\x11\x13"},
      {"accented letters", {"Zo\xc3\xab Ren\xc3\xa9" "e \xc3\x87"}, "Zo\x89 Ren\x82" "e \x80"},
      {"box drawing and shades", {"\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\xe2\x96\x91"}, "\xc9\xcd\xbb\xb0"},
      {"no-break space is 255", {"\xc2\xa0"}, "\xff"},
      {"a character split across reads", {"Zo\xc3", "\xab", "\xe2", "\x95", "\x94!"}, "Zo\x89\xc9!"},
      {"no code page 437 form: dropped", {"a\xe2\x82\xac" "b\xf0\x9f\x98\x80" "c\xc2\x80" "d"}, "abcd"},
      {"a stray continuation byte dropped", {"a\x80\xbf" "b"}, "ab"},
      {"overlong forms dropped", {"a\xc0\xaf\xc1\xbf\xe0\x80\xaf\xf0\x80\x80\xaf" "b"}, "ab"},
      {"surrogates and beyond U+10FFFF dropped", {"a\xed\xa0\x80\xf4\x90\x80\x80\xf5\x80" "b"}, "ab"},
      {"bytes that are never UTF-8 dropped", {"a\xfe\xff" "b"}, "ab"},
      {"an unfinished character ended by a key keeps the key", {"\xc3", "C", "\xe2\x95", "\r"}, "C\r"},
      {"an unfinished character ended by a lead byte", {"\xe2\x95\xc3\xab"}, "\x89"},
  };
  for (const Case& c : cases) EXPECT_EQ(Decoded(c.pieces), c.cp437) << c.what;
}

// Every byte 128 to 255 out and back again, one at a time and all at once.
TEST(Utf8ToCp437, EveryCodePage437CharacterComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8;
  door::AppendCp437AsUtf8(utf8, all);
  EXPECT_EQ(utf8.substr(0, 128), all.substr(0, 128));
  EXPECT_EQ(Decoded({utf8}), all);
  std::vector<std::string> bytes;
  for (char ch : utf8) bytes.emplace_back(1, ch);
  EXPECT_EQ(Decoded(bytes), all);
}

TEST(Cp437Json, QuotesEscapesAndCharacters) {
  struct Case {
    const char* what;
    std::string text, json;
  } cases[] = {
      {"plain", "Mr. Green", "\"Mr. Green\""},
      {"quotes and backslashes", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"the short escapes", "\t\n\r", "\"\\t\\n\\r\""},
      {"other control bytes", std::string("\x01\x1b\x7f", 3) + std::string(1, '\0'), "\"\\u0001\\u001b\\u007f\\u0000\""},
      {"code page 437 as UTF-8", "Zo\x89", "\"Zo\xc3\xab\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : cases) EXPECT_EQ(door::Cp437Json(c.text), c.json) << c.what;
}

TEST(Utf8Line, BothWays) {
  struct Case {
    const char* what;
    bool utf8, telnet;
    std::string sent, received;    // by the door, by the caller
    std::string typed, keys;       // by the caller, as the door gets them
  } cases[] = {
      {"a frame line in colour", true, false, "\x1b[1;36m\xc9\xcd\xcd\xbb\r\n",
       "\x1b[1;36m\xe2\x95\x94\xe2\x95\x90\xe2\x95\x90\xe2\x95\x97\r\n", "Zo\xc3\xab\r", "Zo\x89\r"},
      {"a character with no code page 437 form is dropped", true, false, "\xdb", "\xe2\x96\x88",
       "a\xe2\x82\xac" "b", "ab"},
      {"with telnet, 255 is a no-break space and never doubled", true, true, "\xff", "\xc2\xa0",
       "\xc3\xa9\xff\xfd\x01", "\x82"},
      {"without --utf8 nothing changes", false, false, "\xc9\xcd\xbb", "\xc9\xcd\xbb", "Zo\x89\xc3\xab",
       "Zo\x89\xc3\xab"},
  };
  for (const Case& c : cases) {
    door::LineOptions o = Utf8(c.telnet);
    o.utf8 = c.utf8;
    SocketLine s(o);
    if (c.telnet) ReadAvailable(s.sv[0]);  // the opening negotiation
    s.line->Send(c.sent);
    s.line->Flush();
    EXPECT_EQ(ReadAvailable(s.sv[0]), c.received) << c.what;
    WriteAll(s.sv[0], c.typed);
    EXPECT_EQ(s.Drain(), c.keys) << c.what;
  }
}

// Whether a flow byte (XON, XOFF) stands inside a UTF-8 character.
bool FlowByteInsideACharacter(const std::string& stream) {
  int need = 0;
  for (char ch : stream) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b == 0x11 || b == 0x13) {
      if (need > 0) return true;
    } else if (b >= 0xC0) {
      need = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
    } else if (b >= 0x80) {
      --need;
    }
  }
  return false;
}

// The caller types far ahead while screens go out in pieces: the XOFF and
// XON for the receive buffer go between characters. Where writes are cut
// depends on the kernel's buffers, so the screens are sent at several
// typing speeds and with blanks of a changing length in front.
TEST(Utf8Line, FlowControlNeverSplitsACharacter) {
  std::string frames;  // two- and three-byte characters by turns
  for (int i = 0; i < 3000; ++i) frames += (i % 80 == 79) ? '\n' : (i % 2 ? '\xcd' : '\x82');
  long xoffs = 0;
  for (std::size_t keysPerWait : {100, 150, 200, 300}) {
    StepClock clock;
    SocketLine s(Utf8(), &clock);
    int small = 4096;
    setsockopt(s.sv[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    std::string received;
    clock.onWait = [&] {
      char buf[1001];
      ssize_t n = recv(s.sv[0], buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) received.append(buf, static_cast<std::size_t>(n));
      std::string keys(keysPerWait, 'k');
      send(s.sv[0], keys.data(), keys.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    };
    std::string all;
    for (int screen = 1; screen <= 12; ++screen) {
      std::string text = std::string(static_cast<std::size_t>(screen), ' ') + frames;
      s.line->Send(text);
      s.line->Flush();
      all += text;
      // Between screens the door takes the keys, and asks for more with XON.
      while (s.line->CharWaiting()) s.line->ReadChar();
    }
    received += ReadAvailable(s.sv[0]);
    EXPECT_FALSE(FlowByteInsideACharacter(received)) << keysPerWait;
    std::string flow, text;
    for (char ch : received) (ch == 0x11 || ch == 0x13 ? flow : text) += ch;
    xoffs += std::count(flow.begin(), flow.end(), '\x13');
    EXPECT_TRUE(Decoded({text}) == all) << keysPerWait;
  }
  EXPECT_GE(xoffs, 6);  // the XOFFs did come, in the screens
}

// The door's line editor on a UTF-8 caller: a typed accented letter is one
// character (echoed as typed, counted once, given to the game as code page
// 437), and one with no code page 437 form types nothing.
TEST(Utf8Door, AnAccentedNameTypedIn) {
  struct Case {
    const char* what;
    std::string typed;
    int maxLength;
    std::string got, echoed;
  } cases[] = {
      {"an accented name", "Zo\xc3\xab Ren\xc3\xa9" "e\r", 20, "Zo\x89 Ren\x82" "e", "Zo\xc3\xab Ren\xc3\xa9" "e"},
      {"each accented letter is one of the field's characters", "\xc3\xab\xc3\xab\xc3\xab\xc3\xab\r", 3,
       "\x89\x89\x89", "\xc3\xab\xc3\xab\xc3\xab"},
      {"a character with no form types nothing", "a\xe2\x82\xac" "b\r", 20, "ab", "ab"},
      {"Backspace over an accented letter takes it whole", "Zo\xc3\xab\x08\xc3\xa9\r", 20, "Zo\x82",
       "Zo\xc3\xab\x08 \x08\xc3\xa9"},
  };
  for (const Case& c : cases) {
    int sv[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
    sleuther_test::FakeClock clock;
    door::DoorIo io;
    door::LineOptions o = Utf8();
    o.ownsFds = true;
    io.line = door::MakeStreamLine(sv[1], sv[1], o);
    io.clock = &clock;
    io.endProcess = [](int) { throw std::runtime_error("the call ended"); };
    door::CallerFacts facts;
    facts.graphics = "";  // a plain caller: no colours around the field
    door::Door door(facts, std::move(io));
    ReadAvailable(sv[0]);
    WriteAll(sv[0], c.typed);
    EXPECT_EQ(door.InputLine("Name? ", "", c.maxLength), c.got) << c.what;
    EXPECT_EQ(ReadAvailable(sv[0]), "Name? " + c.echoed + "\r\n") << c.what;
    close(sv[0]);
  }
}

}  // namespace
