// The boards allowed to send their callers over RLogin: the peers file
// "rlogin-peers" in the game directory, one board a line:
//
//   # tag   secret                addresses or networks it connects from
//   DOVE    kT4r-9wq-Lm2x-77aa    192.0.2.10 198.51.100.0/24 2001:db8::/48
//   OWL     0fe1a77c-secret
//
// The tag (1 to 8 letters or digits) goes into the player's name; the secret
// (8 to 128 printable characters, no blanks) is what the board sends as the
// client user. Without addresses the board may connect from anywhere. "#"
// starts a comment. The file holds secrets, so it is refused when its group
// or others may read or write it.
#pragma once

#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace door {

inline constexpr const char* kRloginPeersFile = "rlogin-peers";
inline constexpr std::size_t kRloginTagLimit = 8;

// An address or a network of either family: the first `prefix` bits of
// `bytes` (IPv4 in the first 4 bytes).
struct AddressRange {
  int family = AF_INET;  // AF_INET or AF_INET6
  std::array<std::uint8_t, 16> bytes{};
  int prefix = 32;
};
// "192.0.2.1", "198.51.100.0/24", "2001:db8::1", "2001:db8::/32".
bool ParseAddressRange(std::string_view text, AddressRange& range);

// A caller's address, as the range of one address; IPv4 callers on an IPv6
// socket (::ffff:a.b.c.d) count as IPv4. False for a peer without an
// address (not an IP socket).
bool AddressOf(const struct sockaddr_storage& address, AddressRange& range);
bool InRange(const AddressRange& address, const AddressRange& range);
std::string AddressText(const AddressRange& address);

struct RloginPeer {
  std::string tag;  // upper case
  std::string secret;
  std::vector<AddressRange> from;  // empty: any address
  std::vector<std::string> fromText;
  int line = 0;
};

struct RloginPeers {
  std::vector<RloginPeer> peers;
  std::string error;  // why the file cannot be used; empty when it can
  bool ok() const { return error.empty(); }
};

// Reads and checks the whole file; one bad line makes it unusable, with the
// line named in `error` (never a secret).
RloginPeers ReadRloginPeers(const std::string& path = kRloginPeersFile);
// The same rules for a text already read (tests, --check).
RloginPeers ParseRloginPeers(std::string_view text);

// The peer whose secret this is, or null. Every secret is compared in full,
// in time that does not depend on where the texts differ.
const RloginPeer* PeerWithSecret(const RloginPeers& peers, std::string_view secret);
// Whether the peer may connect from `address` (null: the caller has no
// address).
bool PeerAllows(const RloginPeer& peer, const AddressRange* address);

}  // namespace door
