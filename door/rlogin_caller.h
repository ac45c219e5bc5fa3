// A caller arriving over RLogin from another board: the handshake read
// within its time, the board found by its secret and address, the answer
// sent, and the caller's facts for the door (no drop file).
#pragma once

#include <string>
#include <string_view>

#include "door/clock.h"
#include "door/door.h"
#include "door/rlogin_peers.h"

namespace door {

// The whole handshake must arrive within this time.
inline constexpr int kRloginHandshakeMs = 10000;
// A board's caller has the limit of sleuther.cfg; the host sets none.
inline constexpr const char* kRloginMinutes = "1440";

struct RloginAdmission {
  bool admitted = false;
  std::string address;  // the caller's address for the sysop; "(no address)" off a socket
  std::string reason;   // why it was refused; never holds the secret
  std::string tag;      // the board's tag, once admitted
  CallerFacts facts;    // once admitted
  bool utf8 = false;    // the terminal type says UTF-8
};

// Reads the handshake from `inFd` and answers on `outFd`: one NUL byte and
// the window-size request for an admitted caller, "Access denied." and the
// end of the connection otherwise. Nothing after the handshake is read.
RloginAdmission AdmitRloginCaller(int inFd, int outFd, const RloginPeers& peers, Clock& clock,
                                  int timeoutMs = kRloginHandshakeMs);

// The player's name of a board's caller: the name (control characters
// dropped, blanks trimmed, "@" and "~" made "-", in ProperName's letter
// case), "@" and the tag, within the 30 characters of the name field. A
// name too long for that is cut and carries "~" and five characters that
// stand for the whole name, so two long names that begin alike stay two
// players. Empty when no name is left.
std::string RloginPlayerName(std::string_view callerName, std::string_view tag);

// The `--rlogin` start of a call on the line `--line` names ("stdio" when
// empty, "fd:N" or a terminal device): the peers file read, the caller
// admitted or refused, and the one line the sysop gets about it.
struct RloginCall {
  RloginAdmission admission;
  std::string sysopLine;
};
RloginCall AdmitRloginCall(const std::string& lineName);

}  // namespace door
