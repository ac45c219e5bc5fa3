// The RLogin side of a door game server: the handshake, the boards of the
// peers file, the window-size message and the player's name, over real
// sockets (socket pairs, and loopback TCP where the caller's address counts).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

#include "door/line.h"
#include "door/rlogin.h"
#include "door/rlogin_caller.h"
#include "door/rlogin_peers.h"
#include "tests/door/line_peer.h"
#include "tests/support/child_processes.h"
#include "tests/support/visit_harness.h"

namespace sleuther_test {
namespace {

using door::RloginHandshakeReader;
using State = RloginHandshakeReader::State;

// Both test secrets are 13 characters, inside the 8 to 128 that the peers parser accepts. Both
// also contain "secret-", which the refusal test searches for to show that no reason quotes a
// secret.
const std::string kDoveSecret = "dove-secret-1";
const std::string kOwlSecret = "owl-secret-22";

// Builds what a caller sends first: an opening NUL, then three texts each closed by a NUL.
// Handshake("s", "n", "t") is 7 bytes. The NULs are added as single characters because a "\0"
// literal would append nothing.
std::string Handshake(const std::string& client, const std::string& server, const std::string& terminal) {
  return std::string(1, '\0') + client + '\0' + server + '\0' + terminal + '\0';
}

// Parses a peers text that is meant to be good. It uses EXPECT because gtest's ASSERT macros need
// a function returning void, so after a parse error the test goes on with whatever the parser
// returned.
door::RloginPeers Peers(const std::string& text) {
  door::RloginPeers peers = door::ParseRloginPeers(text);
  EXPECT_TRUE(peers.ok()) << peers.error;
  return peers;
}

// The list most admission tests share, parsed once on the first call and constant afterwards. No
// addresses are given, so the secret alone decides. The second tag is in lower case here, yet the
// tests expect "OWL", because the parser raises tags to upper case.
const door::RloginPeers& TwoBoards() {
  static const door::RloginPeers peers = Peers("DOVE " + kDoveSecret + "\nowl " + kOwlSecret + "\n");
  return peers;
}

// --- The handshake, byte by byte ---------------------------------------------

TEST(RloginHandshake, TakesTheFourTextsAndSplitsTerminalAndSpeed) {
  RloginHandshakeReader reader;
  std::string bytes = Handshake("secret", "Jane Doe", "ansi/38400");
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Done may come only with the last byte, the NUL that closes the terminal text. An earlier
    // Done would leave part of the handshake to be taken for keys.
    EXPECT_EQ(reader.Take(static_cast<unsigned char>(bytes[i])), i + 1 == bytes.size() ? State::Done : State::Reading);
  }
  door::RloginHandshake h = reader.Result();
  EXPECT_EQ(h.clientUser, "secret");
  EXPECT_EQ(h.serverUser, "Jane Doe");
  // The third text is split at the slash: "ansi/38400" gives the type "ansi" and the speed
  // "38400".
  EXPECT_EQ(h.terminalType, "ansi");
  EXPECT_EQ(h.speed, "38400");
}

TEST(RloginHandshake, EachFieldAtItsBoundAndBeyond) {
  // The limit itself is still allowed and one byte more is not, so these two lengths catch a
  // comparison that is off by one in either direction.
  const std::string atBound(door::kRloginFieldLimit, 'x'), beyond(door::kRloginFieldLimit + 1, 'x');
  struct Case {
    std::string bytes;
    State end;
    std::string field;
  } cases[] = {
      {Handshake(atBound, "n", "t"), State::Done, ""},
      {Handshake("s", atBound, "t"), State::Done, ""},
      {Handshake("s", "n", atBound), State::Done, ""},
      {Handshake(beyond, "n", "t"), State::TooLong, "client user"},
      {Handshake("s", beyond, "t"), State::TooLong, "server user"},
      {Handshake("s", "n", beyond), State::TooLong, "terminal type"},
      {"x" + Handshake("s", "n", "t").substr(1), State::Malformed, "opening NUL"},
  };
  // An empty field in a case means that the reader's field name is not checked. The malformed case
  // swaps the opening NUL for an "x" and must fail there, though the rest of the handshake is in
  // order.
  for (const Case& c : cases) {
    RloginHandshakeReader reader;
    State state = State::Reading;
    for (char ch : c.bytes) {
      state = reader.Take(static_cast<unsigned char>(ch));
      // Reading is the only state in which the reader wants more bytes. Stopping at the first
      // other state keeps the verdict from being overwritten by what a later byte returns.
      if (state != State::Reading) break;
    }
    EXPECT_EQ(state, c.end) << c.bytes.size();
    if (!c.field.empty()) {
      EXPECT_EQ(reader.FieldName(), c.field);
    }
  }
}

TEST(RloginTerminal, PlainTypesLoseColourAndUtf8TypesSayUtf8) {
  struct Case {
    const char* type;
    bool ansi, utf8;
  } cases[] = {{"ansi", true, false},       {"xterm-256color", true, false}, {"", true, false},
               {"DUMB", false, false},      {"tty", false, false},           {"vt52", false, false},
               {"tty33", false, false},     {"ttyansi", true, false},        {"xterm.UTF-8", true, true},
               {"ansi-utf8", true, true},   {"xtrn=SLEUTHER", true, false},  {"xtrn=dumb", true, false}};
  // Plain types match in any case and with digits after them ("DUMB", "tty33"), but not as a mere
  // prefix: "ttyansi" keeps colour. An empty type keeps it too, and in "xtrn=dumb" the word after
  // the equals sign is not read as a terminal type.
  for (const Case& c : cases) {
    door::RloginTerminal t = door::ClassifyTerminal(c.type);
    EXPECT_EQ(t.ansi, c.ansi) << c.type;
    EXPECT_EQ(t.utf8, c.utf8) << c.type;
  }
}

// --- The window-size message --------------------------------------------------

const std::string kWindow = std::string("\xff\xffss", 4) + std::string("\x00\x18\x00\x50\x02\x80\x01\xe0", 8);

TEST(RloginFilter, WindowSizeMessagesNeverBecomeData) {
  struct Case {
    std::string in, data;
  } cases[] = {
      {"ab" + kWindow + "cd", "abcd"},
      {kWindow + kWindow, ""},
      {"\xff" "a", "\xff" "a"},                        // a lone 255 is a letter of code page 437
      {"\xff\xff" "a", "\xff\xff" "a"},
      {"\xff\xffs" "a", "\xff\xffs" "a"},
      {"\xff\xff\xffss" + kWindow.substr(4) + "z", "\xff" "z"},  // the message starts at the second 255
  };
  for (const Case& c : cases) {
    // Each input runs whole and then one byte per call, because a socket may cut the message
    // anywhere. The filter has to carry a half-seen message from call to call, and give the bytes
    // back as data when the next one shows that it was no message: 255, 255, "s", "a" comes out
    // unchanged.
    for (bool byteByByte : {false, true}) {
      door::RloginFilter filter;
      std::string data;
      if (byteByByte) {
        for (char ch : c.in) filter.Decode(std::string_view(&ch, 1), data);
      } else {
        filter.Decode(c.in, data);
      }
      EXPECT_EQ(data, c.data) << (byteByByte ? "byte by byte" : "whole");
    }
  }
  door::RloginFilter filter;
  std::string data;
  filter.Decode(kWindow, data);
  // After the two 255s and "ss" come 16-bit numbers, high byte first: 00 18 is 24 rows and 00 50
  // is 80 columns.
  EXPECT_EQ(filter.rows(), 24);
  EXPECT_EQ(filter.columns(), 80);
}

TEST(RloginLine, TheWindowSizeBetweenKeysIsNoKey) {
  door::LineOptions options;
  options.rlogin = true;
  SocketLine s(options);
  // The first write ends inside the message: two 255s, "ss" and one byte of the sizes. The line
  // must hand over "N" and keep the rest back until the second write completes the message.
  WriteAll(s.sv[0], "N" + kWindow.substr(0, 5));
  EXPECT_EQ(s.Drain(), "N");
  WriteAll(s.sv[0], kWindow.substr(5) + "Q");
  EXPECT_EQ(s.Drain(), "Q");
}

// --- The player's name --------------------------------------------------------

TEST(RloginName, TheBoardsTagWithinTheNameField) {
  struct Case {
    std::string name, tag, expected;
  } cases[] = {
      {"jane doe", "DOVE", "Jane Doe@DOVE"},
      {"  Jane Doe  ", "OWL", "Jane Doe@OWL"},
      {"Jane\x1b[2J Doe", "OWL", "Jane[2j Doe@OWL"},
      {"bob@OWL", "DOVE", "Bob-Owl@DOVE"},
      {"a~b", "DOVE", "A-B@DOVE"},
      {std::string(25, 'x'), "DOVE", "X" + std::string(24, 'x') + "@DOVE"},
      {" \x01 ", "DOVE", ""},
  };
  // Outer blanks and control characters go, words are capitalised, and "@" and "~" become "-",
  // since the finished name uses those two for the board's tag and for a shortened name. Thus
  // "bob@OWL" calling from DOVE is "Bob-Owl@DOVE". 25 letters and "@DOVE" fill 30 characters
  // exactly and are not cut. A name with nothing left gives an empty result, without even the tag.
  for (const Case& c : cases) EXPECT_EQ(door::RloginPlayerName(c.name, c.tag), c.expected) << c.name;
}

TEST(RloginName, LongNamesAreCutAndStayApart) {
  // The two names share their first 27 characters. "@ABCDEFGH" takes 9 of the 30, leaving 21 for
  // the name, so a plain cut would make both callers the same player.
  const std::string a = "Bartholomew Fitzgerald Montgomery", b = "Bartholomew Fitzgerald Montague";
  std::string cutA = door::RloginPlayerName(a, "ABCDEFGH"), cutB = door::RloginPlayerName(b, "ABCDEFGH");
  EXPECT_LE(cutA.size(), 30u);
  EXPECT_LE(cutB.size(), 30u);
  EXPECT_NE(cutA, cutB);
  EXPECT_EQ(cutA.substr(0, 15), "Bartholomew Fit");
  EXPECT_EQ(cutA.substr(cutA.size() - 9), "@ABCDEFGH");
  // 15 letters, the "~" and the 9 characters of the tag leave at most 5 characters in between, and
  // these must tell the shortened names apart.
  EXPECT_EQ(cutA[15], '~');
  // The same caller, however the board writes the letters, is one player.
  EXPECT_EQ(door::RloginPlayerName("BARTHOLOMEW FITZGERALD MONTGOMERY", "ABCDEFGH"), cutA);
  // Many names that begin alike stay apart.
  std::set<std::string> names;
  // The numbers are added after the 33rd character, far beyond the cut, so only the part made from
  // the whole name can differ. Two equal results would leave the set with fewer than 2000 entries.
  for (int i = 0; i < 2000; ++i) names.insert(door::RloginPlayerName(a + std::to_string(i), "DOVE"));
  EXPECT_EQ(names.size(), 2000u);
}

// --- The peers file -----------------------------------------------------------

TEST(RloginPeers, ReadsTagsSecretsAndAddresses) {
  // The text mixes what an edited file may hold: a comment line, an empty line, runs of blanks, a
  // tab, a CR LF ending and a comment after the addresses. None of it may end up in a tag, a
  // secret or an address.
  door::RloginPeers peers = Peers(
      "# tag secret addresses\n"
      "\n"
      "dove  dove-secret-1   192.0.2.10 198.51.100.0/24   # the Dove BBS\r\n"
      "OWL\towl-secret-22\t2001:db8::/32\n");
  // The checks below index the list, so a wrong count has to end the test here.
  ASSERT_EQ(peers.peers.size(), 2u);
  EXPECT_EQ(peers.peers[0].tag, "DOVE");
  EXPECT_EQ(peers.peers[0].secret, "dove-secret-1");
  EXPECT_EQ(peers.peers[0].from.size(), 2u);
  EXPECT_EQ(peers.peers[1].tag, "OWL");
  // Line numbers count comments and empty lines as well, so that an error message points at the
  // line an editor shows.
  EXPECT_EQ(peers.peers[1].line, 4);
}

TEST(RloginPeers, BadLinesMakeTheFileUnusableAndNameNoSecret) {
  struct Case {
    std::string text, error;
  } cases[] = {
      {"", "no board is listed"},
      {"# only a comment\n", "no board is listed"},
      {"DOVE\n", "line 1: a tag and a secret are needed"},
      {"DOVE-BBS s3cret-long\n", "line 1: the tag must be 1 to 8 letters or digits"},
      {"ABCDEFGHI s3cret-long\n", "the tag must be"},
      {"DOVE short\n", "the secret of DOVE must be 8 to 128"},
      {"DOVE " + std::string(129, 'k') + "\n", "must be 8 to 128"},
      {"DOVE s3cret-long 192.0.2.300\n", "\"192.0.2.300\" is not an address"},
      {"DOVE s3cret-long 192.0.2.0/33\n", "is not an address"},
      {"DOVE s3cret-long\nOWL other-secret\ndove third-secret\n", "line 3: the tag DOVE is already on line 1"},
      {"DOVE s3cret-long\nOWL s3cret-long\n", "line 2: the secret of OWL is also DOVE's"},
  };
  // Most cases use "s3cret-long" as the secret so that the last check can look for it in the
  // message. Two boards may not share a secret, as the secret is what tells the boards apart, and
  // "dove" repeats "DOVE" because tags are compared in upper case.
  for (const Case& c : cases) {
    door::RloginPeers peers = door::ParseRloginPeers(c.text);
    EXPECT_FALSE(peers.ok()) << c.text;
    // One bad line empties the whole list. In the repeated tag case the first two lines are good,
    // yet neither board is kept.
    EXPECT_TRUE(peers.peers.empty());
    EXPECT_NE(peers.error.find(c.error), std::string::npos) << peers.error;
    EXPECT_EQ(peers.error.find("s3cret-long"), std::string::npos) << peers.error;
  }
}

TEST(RloginPeers, AFileOthersCanReadIsRefused) {
  TempDir dir;
  dir.Write("rlogin-peers", "DOVE " + kDoveSecret + "\n");
  const std::string path = dir.File("rlogin-peers");
  // The modes add, in turn, reading for group and others, reading for the group alone, writing for
  // the group and writing for others. Any one of them is enough for a refusal.
  for (mode_t mode : {0644, 0640, 0620, 0602}) {
    // The mode is set outright, so the result does not depend on the umask under which the file
    // was written.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    door::RloginPeers peers = door::ReadRloginPeers(path);
    EXPECT_FALSE(peers.ok()) << std::oct << mode;
    EXPECT_NE(peers.error.find("chmod 600"), std::string::npos) << peers.error;
  }
  ASSERT_EQ(chmod(path.c_str(), 0600), 0);
  door::RloginPeers peers = door::ReadRloginPeers(path);
  EXPECT_TRUE(peers.ok()) << peers.error;
  // A missing file has its own error text, so it can be told from a file that is there but
  // refused.
  EXPECT_EQ(door::ReadRloginPeers(dir.File("none")).error, "not found");
}

TEST(RloginPeers, AddressesAndNetworksOfBothFamilies) {
  struct Case {
    const char* range;
    const char* address;
    bool inside;
  } cases[] = {{"192.0.2.10", "192.0.2.10", true},      {"192.0.2.10", "192.0.2.11", false},
               {"198.51.100.0/24", "198.51.100.77", true}, {"198.51.100.0/24", "198.51.101.1", false},
               {"10.0.0.0/9", "10.127.1.1", true},         {"10.0.0.0/9", "10.128.0.1", false},
               {"0.0.0.0/0", "203.0.113.5", true},        {"2001:db8::/32", "2001:db8:1::5", true},
               {"2001:db8::/32", "2001:db9::5", false},    {"192.0.2.10", "::1", false}};
  for (const Case& c : cases) {
    door::AddressRange range, address;
    ASSERT_TRUE(door::ParseAddressRange(c.range, range)) << c.range;
    ASSERT_TRUE(door::ParseAddressRange(c.address, address)) << c.address;
    EXPECT_EQ(door::InRange(address, range), c.inside) << c.range << " " << c.address;
  }
  // An IPv4 caller on an IPv6 socket counts as IPv4.
  struct sockaddr_storage mapped {};
  // The address is filled in through this reference, in the storage of the variable above, since
  // AddressOf takes the general socket address type.
  auto& in6 = reinterpret_cast<struct sockaddr_in6&>(mapped);
  in6.sin6_family = AF_INET6;
  inet_pton(AF_INET6, "::ffff:192.0.2.10", &in6.sin6_addr);
  door::AddressRange address, range;
  ASSERT_TRUE(door::AddressOf(mapped, address));
  ASSERT_TRUE(door::ParseAddressRange("192.0.2.0/24", range));
  // This holds only because AddressOf has already turned the mapped address into plain IPv4. Left
  // as IPv6 it would be of another family than the range and match nothing.
  EXPECT_TRUE(door::InRange(address, range));
  EXPECT_EQ(door::AddressText(address), "192.0.2.10");
}

TEST(RloginPeers, TheSecretFindsItsBoardAndNoOther) {
  const door::RloginPeers& peers = TwoBoards();
  // The pointer is followed on the next line, so a null result must stop the test first.
  ASSERT_NE(door::PeerWithSecret(peers, kOwlSecret), nullptr);
  EXPECT_EQ(door::PeerWithSecret(peers, kOwlSecret)->tag, "OWL");
  // Near misses: nothing at all, one character short, one too many, the wrong case, and a right
  // secret with a NUL behind it. The last would pass if the comparison stopped at the first NUL,
  // so the whole length has to count.
  for (const std::string& wrong :
       {std::string(), kOwlSecret.substr(0, 12), kOwlSecret + "x", std::string("OWL-SECRET-22"), kDoveSecret + '\0'}) {
    EXPECT_EQ(door::PeerWithSecret(peers, wrong), nullptr) << wrong;
  }
}

// --- A caller arriving on a socket ----------------------------------------------

// The door's end of a connection and the caller's end.
struct Connection {
  // -1 marks an end that was not opened, which the destructor leaves alone. Otherwise both ends
  // are closed when a test leaves its scope, also when an ASSERT ends it early.
  int door = -1, caller = -1;
  ~Connection() {
    if (door >= 0) close(door);
    if (caller >= 0) close(caller);
  }
};

// A pair of local sockets has no internet address, so an admission over it reports "(no address)".
// Tests that depend on where the caller comes from use the loopback connection instead.
Connection Pair() {
  Connection c;
  int sv[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sv), 0);
  c.door = sv[1];
  c.caller = sv[0];
  return c;
}

// A loopback TCP connection: the caller comes from 127.0.0.1.
Connection Loopback() {
  Connection c;
  EXPECT_TRUE(ConnectedTcpPair(c.caller, c.door));
  return c;
}

// All the caller receives until the door closes its end (or a pause).
std::string Received(int fd) { return ReadAvailable(fd, 500); }

TEST(RloginAdmission, AWholeHandshakeIsAnsweredWithOneNul) {
  Connection c = Pair();
  // The handshake is written before the door looks. It waits in the socket's buffer, which lets
  // one thread play both sides.
  WriteAll(c.caller, Handshake(kOwlSecret, "jane doe", "ansi/38400"));
  StepClock clock;
  // The descriptor is passed twice, once for reading and once for writing; a socket serves as
  // both.
  door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, TwoBoards(), clock);
  ASSERT_TRUE(a.admitted) << a.reason;
  // The comparison is exact: one NUL, with no text or other byte after it.
  EXPECT_EQ(Received(c.caller), std::string(1, '\0'));
  EXPECT_EQ(a.tag, "OWL");
  EXPECT_EQ(a.facts.name, "Jane Doe@OWL");
  EXPECT_TRUE(a.facts.nameAsGiven);
  EXPECT_EQ(a.facts.graphics, "1");
  EXPECT_EQ(a.facts.speed, "38400 Baud");
  EXPECT_EQ(a.facts.minutes, door::kRloginMinutes);
  EXPECT_NE(a.facts.port, "0");  // a call, not local mode
  EXPECT_FALSE(a.utf8);
  EXPECT_EQ(a.address, "(no address)");
}

TEST(RloginAdmission, AHandshakeSplitByteByByteAndWhatFollowsStaysUnread) {
  Connection c = Pair();
  const std::string bytes = Handshake(kDoveSecret, "Jane Doe", "xterm.UTF-8/9600") + "C";
  std::size_t sent = 0;
  StepClock clock;
  // The hook runs whenever the admission waits on the clock and sends one more byte, so the
  // handshake arrives in the smallest possible pieces while it is being read.
  clock.onWait = [&] {
    if (sent < bytes.size()) WriteAll(c.caller, bytes.substr(sent++, 1));
  };
  door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, TwoBoards(), clock);
  ASSERT_TRUE(a.admitted) << a.reason;
  EXPECT_EQ(a.facts.name, "Jane Doe@DOVE");
  EXPECT_TRUE(a.utf8);
  EXPECT_EQ(Received(c.caller), std::string(1, '\0'));
  // The hook is removed first so that the loop below is the only sender. How far it got depends on
  // how often the door waited, so the loop sends whatever is left, the "C" included.
  clock.onWait = nullptr;
  while (sent < bytes.size()) WriteAll(c.caller, bytes.substr(sent++, 1));
  EXPECT_EQ(ReadAvailable(c.door), "C");  // the caller's first key is the game's
}

TEST(RloginAdmission, RefusalsGetAccessDeniedAndTheSysopTheReasonNeverTheSecret) {
  const std::string longName(door::kRloginFieldLimit + 1, 'n');
  struct Case {
    std::string bytes, reason;
  } cases[] = {
      {Handshake("wrong-secret-9", "Jane Doe", "ansi/38400"), "the secret (client user) is no board's"},
      {Handshake(kOwlSecret.substr(0, 12), "Jane Doe", "ansi"), "no board's"},
      {Handshake(kOwlSecret, longName, "ansi"), "the server user is longer than 256 bytes"},
      {Handshake(kOwlSecret + std::string(300, 'x'), "Jane", "ansi"), "the client user is longer than 256"},
      {Handshake(kOwlSecret, "Jane", std::string(257, 't')), "the terminal type is longer than 256"},
      {"GET / HTTP/1.0\r\n\r\n", "malformed handshake"},
      {Handshake(kOwlSecret, " \x07 ", "ansi"), "board OWL sent no caller name"},
  };
  for (const Case& c : cases) {
    // Every case gets a fresh connection, so bytes left unread after a refusal cannot reach the
    // next case.
    Connection conn = Pair();
    WriteAll(conn.caller, c.bytes);
    StepClock clock;
    door::RloginAdmission a = door::AdmitRloginCaller(conn.door, conn.door, TwoBoards(), clock);
    EXPECT_FALSE(a.admitted);
    EXPECT_NE(a.reason.find(c.reason), std::string::npos) << a.reason;
    // Each secret sent here contains "secret-", so finding it would mean that the reason quotes
    // what the caller sent. The expected text "the secret (client user)" has a blank after the
    // word and does not match.
    EXPECT_EQ(a.reason.find("secret-"), std::string::npos) << a.reason;
    EXPECT_EQ(a.reason.find("wrong"), std::string::npos) << a.reason;
    // The caller sees the same words whatever the cause; only the reason kept on the door's side
    // tells the cases apart.
    EXPECT_EQ(Received(conn.caller), "Access denied.\r\n") << c.reason;
  }
}

TEST(RloginAdmission, FieldsAtTheirBoundPassOverASocket) {
  const std::string bound(door::kRloginFieldLimit, 'n');
  struct Case {
    std::string bytes;
    bool admitted;
    std::string reason;
  } cases[] = {
      {Handshake(kOwlSecret, bound, std::string(door::kRloginFieldLimit, 't')), true, ""},
      // A secret at the bound is read whole and is simply no board's.
      {Handshake(std::string(door::kRloginFieldLimit, 's'), "Jane", "ansi"), false, "no board's"},
  };
  for (const Case& c : cases) {
    Connection conn = Pair();
    WriteAll(conn.caller, c.bytes);
    StepClock clock;
    door::RloginAdmission a = door::AdmitRloginCaller(conn.door, conn.door, TwoBoards(), clock);
    EXPECT_EQ(a.admitted, c.admitted) << a.reason;
    // An empty text is found in any string, so this line checks something only for the refused
    // case.
    EXPECT_NE(a.reason.find(c.reason), std::string::npos) << a.reason;
    if (a.admitted) {
      // A name of full length is accepted but still shortened to the 30 characters of the name
      // field, tag included.
      EXPECT_LE(a.facts.name.size(), 30u);
    }
  }
}

// A host's pseudo-terminal: the fields arrive without waiting for a line end.
TEST(RloginAdmission, AHandshakeOnATerminal) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // Line editing on, echo off, as a host might leave it.
  struct termios before {};
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  // With echo on, the terminal would send the handshake back to the master side, where exactly one
  // NUL is expected below. Line editing stays on: the terminal then holds bytes back until a line
  // end, which a handshake does not have, so the admission must change the mode to read it.
  before.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &before), 0);
  WriteAll(master, Handshake(kOwlSecret, "Jane Doe", "ansi/38400"));
  StepClock clock;
  door::RloginAdmission a = door::AdmitRloginCaller(slave, slave, TwoBoards(), clock);
  EXPECT_TRUE(a.admitted) << a.reason;
  EXPECT_EQ(a.facts.name, "Jane Doe@OWL");
  EXPECT_EQ(ReadAvailable(master), std::string(1, '\0'));
  struct termios after {};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);  // the terminal's modes are put back
  close(master);
  close(slave);
}

TEST(RloginAdmission, ASlowHandshakeIsRefusedAfterTenSeconds) {
  Connection c = Pair();
  // Ten bytes are the opening NUL and nine characters of the secret. The first text is never
  // closed, so the reader stays in the middle of it.
  WriteAll(c.caller, Handshake(kOwlSecret, "Jane Doe", "ansi").substr(0, 10));
  StepClock clock;
  door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, TwoBoards(), clock);
  EXPECT_FALSE(a.admitted);
  EXPECT_EQ(a.reason, "the handshake did not arrive within 10 seconds");
  // Time is the step clock's, which moves as the door waits, so the test does not spend ten real
  // seconds. The upper bound leaves 1.5 seconds because the last wait may carry the clock past the
  // limit.
  EXPECT_GE(clock.elapsedMs, door::kRloginHandshakeMs);
  EXPECT_LT(clock.elapsedMs, door::kRloginHandshakeMs + 1500);
  EXPECT_EQ(Received(c.caller), "Access denied.\r\n");
}

TEST(RloginAdmission, AHangUpDuringTheHandshakeEndsQuietly) {
  Connection c = Pair();
  // The length is given because the text starts with a NUL; without it the string would be empty.
  WriteAll(c.caller, std::string("\0dove", 5));
  // Only the sending side is closed. The door reads the five bytes and then the end of the stream,
  // while the caller's socket itself stays open.
  shutdown(c.caller, SHUT_WR);
  StepClock clock;
  door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, TwoBoards(), clock);
  EXPECT_FALSE(a.admitted);
  EXPECT_EQ(a.reason, "hung up during the handshake");
  // The end of the stream must be noticed when it comes, not when the time for the handshake runs
  // out.
  EXPECT_LT(clock.elapsedMs, 1000);
}

TEST(RloginAdmission, AnUnusablePeersFileRefusesEveryone) {
  Connection c = Pair();
  WriteAll(c.caller, Handshake(kOwlSecret, "Jane Doe", "ansi"));
  StepClock clock;
  // The secret "x" is shorter than 8 characters, so the list is unusable. The caller sends OWL's
  // usual secret, which shows that the file is the cause of the refusal.
  door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, door::ParseRloginPeers("OWL x\n"), clock);
  EXPECT_FALSE(a.admitted);
  EXPECT_NE(a.reason.find("the peers file rlogin-peers cannot be used: line 1"), std::string::npos) << a.reason;
  EXPECT_EQ(Received(c.caller), "Access denied.\r\n");
}

TEST(RloginAdmission, TheBoardsAddressesDecideOverLoopback) {
  struct Case {
    std::string peers;
    bool admitted;
  } cases[] = {
      {"OWL " + kOwlSecret + " 192.0.2.1 2001:db8::1\n", false},
      {"OWL " + kOwlSecret + " 192.0.2.1 127.0.0.0/8\n", true},
      {"OWL " + kOwlSecret + "\n", true},
      // Another board's address does not let this board in.
      {"DOVE " + kDoveSecret + " 127.0.0.1\nOWL " + kOwlSecret + " 192.0.2.1\n", false},
  };
  for (const Case& c : cases) {
    Connection conn = Loopback();
    WriteAll(conn.caller, Handshake(kOwlSecret, "Jane Doe", "ansi/38400"));
    StepClock clock;
    door::RloginAdmission a = door::AdmitRloginCaller(conn.door, conn.door, Peers(c.peers), clock);
    EXPECT_EQ(a.admitted, c.admitted) << c.peers << a.reason;
    EXPECT_EQ(a.address, "127.0.0.1");
    if (!c.admitted) {
      EXPECT_EQ(a.reason, "board OWL does not connect from this address");
      EXPECT_EQ(Received(conn.caller), "Access denied.\r\n");
      // A refused caller gets the text and no NUL, so the checks of the answer below do not apply.
      continue;
    }
    // The NUL, then the request for the window size as urgent data.
    char nul = 1;
    // The variable starts as 1, so a 0 afterwards can only have come from the door.
    ASSERT_EQ(recv(conn.caller, &nul, 1, 0), 1);
    EXPECT_EQ(nul, '\0');
    unsigned char urgent = 0;
    // Urgent data is read apart from the ordinary stream, and asking for it before it has arrived
    // fails. The loop therefore tries up to 100 times, 10 milliseconds apart, about one second in
    // all. If nothing comes, the byte stays 0 and the check below fails.
    for (int i = 0; i < 100 && recv(conn.caller, &urgent, 1, MSG_OOB | MSG_DONTWAIT) != 1; ++i) usleep(10000);
    EXPECT_EQ(urgent, door::kRloginWindowRequest);
  }
}

TEST(RloginAdmission, AUtf8BoardsNameBecomesCodePage437) {
  Connection c = Pair();
  // The literal is split before "ez" because a hex escape takes every hex digit that follows, and
  // "e" is one.
  WriteAll(c.caller, Handshake(kOwlSecret, "Jos\xc3\xa9 N\xc3\xba\xc3\xb1" "ez", "xterm.UTF-8/38400"));
  StepClock clock;
  door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, TwoBoards(), clock);
  ASSERT_TRUE(a.admitted) << a.reason;
  // Each accented letter shrinks from two bytes to one: C3 A9 becomes 82, C3 BA becomes A3 and C3
  // B1 becomes A4. The terminal type naming UTF-8 is what tells the door how the name is encoded.
  EXPECT_EQ(a.facts.name, "Jos\x82 N\xa3\xa4" "ez@OWL");
  EXPECT_TRUE(a.utf8);
}

TEST(RloginAdmission, CallersOfTwoBoardsWithOneNameAreTwoPlayers) {
  std::vector<std::string> names;
  // The same name is sent with each board's secret. The secret picks the board and the board's tag
  // goes into the name, which is what keeps the two players apart.
  for (const std::string& secret : {kDoveSecret, kOwlSecret}) {
    Connection c = Pair();
    WriteAll(c.caller, Handshake(secret, "Jane Doe", "ansi"));
    StepClock clock;
    door::RloginAdmission a = door::AdmitRloginCaller(c.door, c.door, TwoBoards(), clock);
    ASSERT_TRUE(a.admitted) << a.reason;
    names.push_back(a.facts.name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Jane Doe@DOVE", "Jane Doe@OWL"}));
}

}  // namespace
}  // namespace sleuther_test
