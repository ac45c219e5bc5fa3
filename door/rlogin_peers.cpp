/*
 * Loads the list of boards from a text file and answers two questions about it: which board has a
 * given secret, and whether that board may call from a given address. The file's kind, permissions
 * and size are checked before its text is parsed, and parsing is all or nothing: the first bad
 * line empties the list and leaves an error. Addresses from the file and from sockets take the
 * same form, a family, bytes in network order and a prefix length, so one masked comparison serves
 * both.
 */
#include "door/rlogin_peers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "door/file_names.h"

namespace door {

namespace {

// The upper limit stays below kRloginFieldLimit, so the longest secret still fits in a handshake
// field.
constexpr std::size_t kSecretMin = 8, kSecretMax = 128;
// A peers file is a few lines; anything much larger is not one.
constexpr std::size_t kFileLimit = 65536;

// Counting '\r' as a blank lets files with CR LF line ends parse like the others.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words are views into the line and last only as long as the text behind it.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Without "@" in a tag, the one that RloginPlayerName adds stays the only one in a name. A tag of
// 8 characters leaves that function 30 - 9 - 1 - 5 = 15 characters of a cut name.
bool GoodTag(std::string_view tag) {
  if (tag.empty() || tag.size() > kRloginTagLimit) return false;
  for (char c : tag) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (!ok) return false;
  }
  return true;
}

bool GoodSecret(std::string_view secret) {
  if (secret.size() < kSecretMin || secret.size() > kSecretMax) return false;
  for (char c : secret) {
    // Bytes above 126 fail whether char is signed (they are negative) or unsigned.
    if (c < 33 || c > 126) return false;
  }
  return true;
}

std::string UpperText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

// Equal texts, looked at in full whatever their contents.
bool SameSecret(std::string_view a, std::string_view b) {
  std::size_t longest = a.size() > b.size() ? a.size() : b.size();
  // Unequal lengths start at 1, because the loop reads missing characters as 0 and a text ending
  // in NUL bytes would otherwise equal its shorter form.
  unsigned difference = a.size() == b.size() ? 0u : 1u;
  for (std::size_t i = 0; i < longest; ++i) {
    unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    difference |= static_cast<unsigned>(x ^ y);
  }
  // Kept from being turned back into an early return.
  volatile unsigned result = difference;
  return result == 0;
}

}  // namespace

// Writes range only on success; a failed parse leaves the caller's value alone.
bool ParseAddressRange(std::string_view text, AddressRange& range) {
  if (text.empty() || text.size() > 64) return false;
  std::string address(text);
  int prefix = -1;
  if (std::size_t slash = address.find('/'); slash != std::string::npos) {
    std::string bits = address.substr(slash + 1);
    // Digits only and three at most, so std::stoi cannot throw and a sign is refused.
    if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos) return false;
    prefix = std::stoi(bits);
    address.resize(slash);
  }
  AddressRange r;
  if (inet_pton(AF_INET, address.c_str(), r.bytes.data()) == 1) {
    r.family = AF_INET;
    // Without a "/" the range is a single host. The limit depends on the family: /64 is refused
    // here but fits IPv6.
    r.prefix = prefix < 0 ? 32 : prefix;
    if (r.prefix > 32) return false;
  } else if (inet_pton(AF_INET6, address.c_str(), r.bytes.data()) == 1) {
    r.family = AF_INET6;
    r.prefix = prefix < 0 ? 128 : prefix;
    if (r.prefix > 128) return false;
  } else {
    return false;
  }
  range = r;
  return true;
}

bool AddressOf(const struct sockaddr_storage& address, AddressRange& range) {
  range = AddressRange{};
  if (address.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const struct sockaddr_in&>(address);
    std::memcpy(range.bytes.data(), &in.sin_addr, 4);
    range.family = AF_INET;
    range.prefix = 32;
    return true;
  }
  if (address.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const struct sockaddr_in6&>(address);
    // A dual-stack socket reports an IPv4 client as ::ffff:192.0.2.1. Its last four bytes are
    // stored as plain IPv4, so that it matches IPv4 ranges in the file.
    if (IN6_IS_ADDR_V4MAPPED(&in6.sin6_addr)) {
      std::memcpy(range.bytes.data(), in6.sin6_addr.s6_addr + 12, 4);
      range.family = AF_INET;
      range.prefix = 32;
    } else {
      std::memcpy(range.bytes.data(), in6.sin6_addr.s6_addr, 16);
      range.family = AF_INET6;
      range.prefix = 128;
    }
    return true;
  }
  return false;
}

// Only the prefix of range counts, not that of address. A prefix of 0 skips the loop and matches
// the whole family.
bool InRange(const AddressRange& address, const AddressRange& range) {
  if (address.family != range.family) return false;
  int bits = range.prefix;
  for (std::size_t i = 0; bits > 0; ++i, bits -= 8) {
    // For /20, bits runs 20, 12, 4 and the masks are FF, FF, F0.
    unsigned mask = bits >= 8 ? 0xFFu : (0xFFu << (8 - bits)) & 0xFFu;
    if ((address.bytes[i] & mask) != (range.bytes[i] & mask)) return false;
  }
  return true;
}

std::string AddressText(const AddressRange& address) {
  char text[INET6_ADDRSTRLEN] = "";
  // On failure text stays empty, and so does the result.
  inet_ntop(address.family, address.bytes.data(), text, sizeof text);
  return text;
}

RloginPeers ParseRloginPeers(std::string_view text) {
  RloginPeers result;
  int number = 0;
  auto fail = [&](const std::string& why) {
    // Boards read before the bad line go too, so no caller is matched against half a file.
    result.peers.clear();
    result.error = "line " + std::to_string(number) + ": " + why;
    return result;
  };
  while (!text.empty()) {
    ++number;
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // The cut is made even inside a word: a secret written abcdefgh#1 is read as abcdefgh.
    if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string_view> words = Words(line);
    // Blank and comment lines were counted above, so error messages give the line an editor shows.
    if (words.empty()) continue;
    if (words.size() < 2) return fail("a tag and a secret are needed");
    if (!GoodTag(words[0])) return fail("the tag must be 1 to 8 letters or digits");
    if (!GoodSecret(words[1])) {
      return fail("the secret of " + UpperText(words[0]) + " must be 8 to 128 printable characters without blanks");
    }
    RloginPeer peer;
    peer.tag = UpperText(words[0]);
    peer.secret = std::string(words[1]);
    peer.line = number;
    // With no third word, from stays empty, which PeerAllows takes as any address.
    for (std::size_t i = 2; i < words.size(); ++i) {
      AddressRange range;
      if (!ParseAddressRange(words[i], range)) {
        return fail("\"" + std::string(words[i]) + "\" is not an address or network (such as 192.0.2.1 or 192.0.2.0/24)");
      }
      peer.from.push_back(range);
      peer.fromText.emplace_back(words[i]);
    }
    // Tags are compared in upper case, so "abc" and "ABC" clash. Unique secrets mean that
    // PeerWithSecret has at most one board to find.
    for (const RloginPeer& other : result.peers) {
      if (other.tag == peer.tag) return fail("the tag " + peer.tag + " is already on line " + std::to_string(other.line));
      if (SameSecret(other.secret, peer.secret)) {
        return fail("the secret of " + peer.tag + " is also " + other.tag + "'s (line " + std::to_string(other.line) +
                    "); each board needs its own");
      }
    }
    result.peers.push_back(std::move(peer));
  }
  if (result.peers.empty()) result.error = "no board is listed";
  return result;
}

RloginPeers ReadRloginPeers(const std::string& path) {
  RloginPeers result;
  std::string found = FindCaseBlind(path);
  if (found.empty()) {
    result.error = "not found";
    return result;
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the file type test then
  // turns it away.
  int fd = open(found.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    result.error = std::strerror(errno);
    return result;
  }
  struct stat st {};
  // Asks the descriptor, not the path, so the checks apply to the very file that is read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    result.error = "not a regular file";
    return result;
  }
  // Mode 0640 is refused and 0600 passes; execute bits are not looked at.
  if (st.st_mode & (S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH)) {
    close(fd);
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    result.error = std::string("it holds secrets, but its group or others may read or write it (mode ") + mode +
                   "); make it the game directory owner's alone: chmod 600 " + found;
    return result;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      result.error = std::strerror(errno);
      close(fd);
      return result;
    }
    if (n == 0) break;
    text.append(buf, static_cast<std::size_t>(n));
    // Tested after the append, so text can pass the limit by at most one buffer; exactly 65536
    // bytes are accepted.
    if (text.size() > kFileLimit) {
      close(fd);
      result.error = "larger than 64 KiB; a peers file is one line per board";
      return result;
    }
  }
  close(fd);
  return ParseRloginPeers(text);
}

// The result points into peers.peers, so the list must outlive it and stay unchanged; null means
// no match. SameSecret stands left of the && so that it still runs once match is set.
const RloginPeer* PeerWithSecret(const RloginPeers& peers, std::string_view secret) {
  const RloginPeer* match = nullptr;
  for (const RloginPeer& peer : peers.peers) {
    // No early end: the time taken says nothing about which peer matched.
    if (SameSecret(peer.secret, secret) && !match) match = &peer;
  }
  return match;
}

bool PeerAllows(const RloginPeer& peer, const AddressRange* address) {
  if (peer.from.empty()) return true;
  // A board with listed ranges refuses a caller whose address is unknown, such as one not on a
  // socket.
  if (!address) return false;
  for (const AddressRange& range : peer.from) {
    if (InRange(*address, range)) return true;
  }
  return false;
}

}  // namespace door
