// RLogin from a stranger: the handshake reader, the window-size filter, the
// peers file and the player's name on any bytes. The reader never keeps a
// field past its bound, the filter never makes bytes, a name always fits the
// name field, and a peers file either parses or names a line, never a secret.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "door/rlogin.h"
#include "door/rlogin_caller.h"
#include "door/rlogin_peers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  door::RloginHandshakeReader reader;
  for (char c : in) {
    if (reader.Take(static_cast<unsigned char>(c)) != door::RloginHandshakeReader::State::Reading) break;
  }
  if (reader.state() == door::RloginHandshakeReader::State::Done) {
    door::RloginHandshake h = reader.Result();
    for (const std::string* field : {&h.clientUser, &h.serverUser}) {
      if (field->size() > door::kRloginFieldLimit) std::abort();
    }
    std::string name = door::RloginPlayerName(h.serverUser, "ABCDEFGH");
    if (name.size() > 30) std::abort();
    door::ClassifyTerminal(h.terminalType);
  }

  door::RloginFilter filter;
  std::string out;
  filter.Decode(in.substr(0, size / 3), out);
  filter.Decode(in.substr(size / 3), out);
  if (out.size() > in.size()) std::abort();

  door::RloginPeers peers = door::ParseRloginPeers(in);
  if (peers.ok() == peers.peers.empty()) std::abort();
  if (!peers.ok() && peers.error.rfind("line ", 0) != 0 && peers.error != "no board is listed") std::abort();
  for (const door::RloginPeer& peer : peers.peers) {
    if (peer.tag.empty() || peer.tag.size() > door::kRloginTagLimit || peer.secret.size() < 8) std::abort();
    if (door::PeerWithSecret(peers, peer.secret) != &peer) std::abort();
  }
  return 0;
}
