#include "door/rlogin_caller.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "door/cp437.h"
#include "door/rlogin.h"
#include "door/terminal_modes.h"
#include "door/text.h"
#include "door/ticks.h"

namespace door {

namespace {

constexpr std::size_t kNameField = 30;
constexpr std::size_t kHashLength = 5;
constexpr std::string_view kHashDigits = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
// Enough for a refusal's few bytes to reach a client that reads nothing.
constexpr int kAnswerMs = 2000;
constexpr int kPollSliceMs = 1000;
constexpr std::string_view kAccessDenied = "Access denied.\r\n";
// After a refusal: how long, and how much, the client's input is drained.
constexpr int kDrainMs = 1000;
constexpr std::size_t kDrainLimit = 16384;

bool IsSocket(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// RLogin's urgent data is TCP's: a local socket has no client to ask.
bool IsTcp(int fd) {
  struct sockaddr_storage own {};
  socklen_t length = sizeof own;
  return getsockname(fd, reinterpret_cast<struct sockaddr*>(&own), &length) == 0 &&
         (own.ss_family == AF_INET || own.ss_family == AF_INET6);
}

class Deadline {
 public:
  Deadline(Clock& clock, int ms) : clock_(clock), start_(MsSinceMidnight(clock.Now())), ms_(ms) {}
  int Left() {
    int64_t passed = (MsSinceMidnight(clock_.Now()) - start_ + kMsPerDay) % kMsPerDay;
    return passed >= ms_ ? 0 : static_cast<int>(ms_ - passed);
  }

 private:
  Clock& clock_;
  int64_t start_;
  int64_t ms_;
};

// One byte, or -1 with errno (EAGAIN: none yet), 0 at the end of input.
ssize_t ReadByte(int fd, bool socket, unsigned char& byte) {
  if (socket) return recv(fd, &byte, 1, MSG_DONTWAIT);
  struct pollfd p {fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) {
    errno = EAGAIN;
    return -1;
  }
  return read(fd, &byte, 1);
}

enum class Outcome { Done, Malformed, TooLong, Slow, HungUp };

Outcome ReadHandshake(int fd, Clock& clock, int timeoutMs, RloginHandshakeReader& reader) {
  bool socket = IsSocket(fd);
  Deadline deadline(clock, timeoutMs);
  for (;;) {
    unsigned char byte = 0;
    ssize_t n = ReadByte(fd, socket, byte);
    if (n == 1) {
      switch (reader.Take(byte)) {
        case RloginHandshakeReader::State::Reading:
          continue;
        case RloginHandshakeReader::State::Done:
          return Outcome::Done;
        case RloginHandshakeReader::State::Malformed:
          return Outcome::Malformed;
        case RloginHandshakeReader::State::TooLong:
          return Outcome::TooLong;
      }
    }
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return Outcome::HungUp;
    int left = deadline.Left();
    if (left <= 0) return Outcome::Slow;
    struct pollfd p {fd, POLLIN, 0};
    clock.Poll(&p, 1, std::min(left, kPollSliceMs));
  }
}

// Writes what it can within the answer's time; the caller's fate is decided
// already, so a client that does not read loses its answer, nothing more.
void Answer(int fd, std::string_view bytes, Clock& clock) {
  bool socket = IsSocket(fd);
  Deadline deadline(clock, kAnswerMs);
  while (!bytes.empty()) {
    ssize_t n = socket ? send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                       : write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    int left = deadline.Left();
    if (left <= 0) return;
    struct pollfd p {fd, POLLOUT, 0};
    clock.Poll(&p, 1, std::min(left, kPollSliceMs));
  }
}

// A connection closed with unread input is reset, and a reset can overtake
// the refusal on its way: what the client still sends is read and dropped
// for a moment (bounded in bytes and time) after the end of the output.
void EndAfterRefusal(int inFd, int outFd, Clock& clock) {
  if (!IsSocket(outFd)) return;
  shutdown(outFd, SHUT_WR);
  Deadline deadline(clock, kDrainMs);
  std::size_t dropped = 0;
  while (dropped < kDrainLimit) {
    char buf[512];
    ssize_t n = recv(inFd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      dropped += static_cast<std::size_t>(n);
      continue;
    }
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) break;
    int left = deadline.Left();
    if (left <= 0) break;
    struct pollfd p {inFd, POLLIN, 0};
    clock.Poll(&p, 1, std::min(left, kPollSliceMs));
  }
  shutdown(outFd, SHUT_RDWR);
}

RloginAdmission Refuse(RloginAdmission a, std::string reason, int inFd, int outFd, Clock& clock) {
  a.admitted = false;
  a.reason = std::move(reason);
  Answer(outFd, kAccessDenied, clock);
  EndAfterRefusal(inFd, outFd, clock);
  return a;
}

std::string HashText(std::string_view text) {
  uint32_t h = 2166136261u;  // FNV-1a
  for (char c : text) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  std::string out;
  for (std::size_t i = 0; i < kHashLength; ++i) {
    out += kHashDigits[h % 32];
    h /= 32;
  }
  return out;
}

std::string SpeedText(const std::string& speed) {
  if (!speed.empty() && speed.size() <= 9 && speed.find_first_not_of("0123456789") == std::string::npos)
    return speed + " Baud";
  return "RLogin";
}

}  // namespace

std::string RloginPlayerName(std::string_view callerName, std::string_view tag) {
  std::string name = WithoutControls(callerName);
  // "@" and "~" belong to the name's form; a caller cannot take on another
  // board's tag or the mark of a cut name.
  std::replace(name.begin(), name.end(), '@', '-');
  std::replace(name.begin(), name.end(), '~', '-');
  std::size_t begin = name.find_first_not_of(' ');
  if (begin == std::string::npos) return "";
  name = TrimRight(name.substr(begin));
  name = ProperName(name);
  std::string suffix = "@" + std::string(tag);
  if (name.size() + suffix.size() <= kNameField) return name + suffix;
  std::size_t keep = kNameField - suffix.size() - 1 - kHashLength;
  return TrimRight(name.substr(0, keep)) + "~" + HashText(Upper(name)) + suffix;
}

RloginAdmission AdmitRloginCaller(int inFd, int outFd, const RloginPeers& peers, Clock& clock, int timeoutMs) {
  RloginAdmission a;
  AddressRange address;
  bool hasAddress = false;
  if (IsSocket(inFd)) {
    struct sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    if (getpeername(inFd, reinterpret_cast<struct sockaddr*>(&peer), &length) == 0)
      hasAddress = AddressOf(peer, address);
    // Urgent data from the client stays in line, as every other byte.
    int on = 1;
    setsockopt(inFd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  }
  a.address = hasAddress ? AddressText(address) : "(no address)";
  if (!peers.ok()) {
    return Refuse(a, "the peers file " + std::string(kRloginPeersFile) + " cannot be used: " + peers.error, inFd, outFd,
                  clock);
  }

  RloginHandshakeReader reader;
  // On a terminal (a host's pseudo-terminal, a serial line) the NUL-ended
  // fields arrive only without line editing; the caller's line takes the
  // terminal over afterwards.
  struct termios saved {};
  bool raw = EnterRawMode(inFd, saved);
  Outcome outcome = ReadHandshake(inFd, clock, timeoutMs, reader);
  if (raw) RestoreMode(inFd, saved);
  switch (outcome) {
    case Outcome::Done:
      break;
    case Outcome::Malformed:
      return Refuse(a, "malformed handshake (it does not begin with NUL)", inFd, outFd, clock);
    case Outcome::TooLong:
      return Refuse(a, std::string("the ") + reader.FieldName() + " is longer than " +
                           std::to_string(kRloginFieldLimit) + " bytes",
                    inFd, outFd, clock);
    case Outcome::Slow:
      return Refuse(a, "the handshake did not arrive within " + std::to_string(timeoutMs / 1000) + " seconds", inFd,
                    outFd, clock);
    case Outcome::HungUp:
      a.reason = "hung up during the handshake";
      return a;
  }
  RloginHandshake h = reader.Result();
  const RloginPeer* peer = PeerWithSecret(peers, h.clientUser);
  if (!peer) return Refuse(a, "the secret (client user) is no board's", inFd, outFd, clock);
  if (!PeerAllows(*peer, hasAddress ? &address : nullptr)) {
    return Refuse(a, "board " + peer->tag + " does not connect from this address", inFd, outFd, clock);
  }
  RloginTerminal terminal = ClassifyTerminal(h.terminalType);
  std::string callerName = h.serverUser;
  if (terminal.utf8) {
    // A UTF-8 board sends the name in UTF-8; the name field holds code page 437.
    callerName.clear();
    Utf8ToCp437().Decode(h.serverUser, callerName);
  }
  std::string name = RloginPlayerName(callerName, peer->tag);
  if (name.empty()) return Refuse(a, "board " + peer->tag + " sent no caller name (server user)", inFd, outFd, clock);

  a.admitted = true;
  a.tag = peer->tag;
  a.utf8 = terminal.utf8;
  a.facts.name = name;
  a.facts.nameAsGiven = true;
  a.facts.location = peer->tag;
  a.facts.speed = SpeedText(h.speed);
  a.facts.port = "1";
  a.facts.graphics = terminal.ansi ? "1" : "0";
  a.facts.minutes = kRloginMinutes;
  Answer(outFd, std::string_view("\0", 1), clock);
  if (IsTcp(outFd)) {
    char request = static_cast<char>(kRloginWindowRequest);
    send(outFd, &request, 1, MSG_OOB | MSG_DONTWAIT | MSG_NOSIGNAL);
  }
  return a;
}

RloginCall AdmitRloginCall(const std::string& lineName) {
  RloginCall call;
  int inFd = 0, outFd = 1, own = -1;
  if (lineName.rfind("fd:", 0) == 0) {
    std::string number = lineName.substr(3);
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos) {
      call.sysopLine = "sleuther --rlogin: the caller's line " + lineName + " is not fd: and a descriptor number";
      return call;
    }
    inFd = outFd = std::stoi(number);
  } else if (!lineName.empty() && lineName != "stdio") {
    // A terminal device: opened for the handshake, then again by the line.
    own = open(lineName.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0 || !isatty(own)) {
      call.sysopLine = "sleuther --rlogin: the caller's line " + lineName + " is no terminal that can be opened";
      if (own >= 0) close(own);
      return call;
    }
    inFd = outFd = own;
  }
  RloginPeers peers = ReadRloginPeers();
  call.admission = AdmitRloginCaller(inFd, outFd, peers, SystemClock());
  if (own >= 0) close(own);
  const RloginAdmission& a = call.admission;
  if (a.admitted) {
    call.sysopLine = "sleuther --rlogin: " + a.facts.name + " from board " + a.tag + " at " + a.address;
  } else {
    call.sysopLine = "sleuther --rlogin: caller from " + a.address + " refused: " + a.reason;
  }
  return call;
}

}  // namespace door
