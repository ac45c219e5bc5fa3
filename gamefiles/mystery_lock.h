// The lock that keeps a new mystery apart from everything else done to the
// game directory, and the identity of the mystery that stands. See
// mystery_lock.cpp for the design.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "gamefiles/status.h"

namespace gamefiles {

// How long a program without a caller (restart, nightly) waits out files
// another program holds, and how it sleeps meanwhile.
struct BusyWait {
  int waitMs = 30000;
  int stepMs = 100;
  std::function<void(int milliseconds)> sleep;  // empty: a real sleep
};

// Counts the time waited against a BusyWait.
class Waiter {
 public:
  explicit Waiter(const BusyWait& wait) : wait_(wait) {}
  // Sleeps `ms` (never past the end of the wait); false once the wait is over.
  bool Pause(int ms);
  int waited() const { return waited_; }

 private:
  const BusyWait& wait_;
  int waited_ = 0;
};

// The identity of a mystery: a random 128-bit number kept in the game
// directory (.sleuther.mystery) and replaced in the commit of each new
// mystery. Every machine that shares the directory reads the same number,
// which no property of accuse.dat (its device, its inode) would give.
struct MysteryId {
  bool known = false;
  std::uint64_t high = 0, low = 0;

  friend bool operator==(const MysteryId&, const MysteryId&) = default;
  std::string Text() const;  // 32 lower-case hexadecimal digits
  static bool Parse(std::string_view text, MysteryId& out);
};

// The mystery that stands now; not known when accuse.dat is missing. A
// directory that has a mystery but no identity yet (made by an older
// version) is given one here, once, whichever program looks first.
// `kept` (when given) tells whether the identity was read from its file,
// not stood in for by accuse.dat's inode because none could be written.
Status ReadMysteryId(MysteryId& out, bool* kept = nullptr);
// A new identity, drawn for the commit of a new mystery.
MysteryId NewMysteryId();
// The whole content of the identity file for `id`.
std::string MysteryIdFileText(const MysteryId& id);

class MysteryLock {
 public:
  MysteryLock() = default;
  ~MysteryLock();
  MysteryLock(const MysteryLock&) = delete;
  MysteryLock& operator=(const MysteryLock&) = delete;

  // One attempt to hold the lock with others: Busy while a commit holds it
  // or is waiting to.
  Status TryShared();
  // The lock alone: new holders are kept out at once, then the ones that
  // hold it are waited out through `waiter` for at most `drainMs`. Busy
  // (and nothing held) when they do not let go in time.
  Status TryExclusive(Waiter& waiter, int drainMs);
  // Lets go of the lock; the descriptor stays open for the next Try, so a
  // visit opens the lock file once, not once per operation.
  void Release();
  // Lets go of the lock and the descriptor.
  void Close();
  bool held() const { return held_; }

  // The seal: the identity that a shared holder found standing, with no
  // commit cut off, written into the lock file and good until the next
  // holder of the lock alone, which breaks it before it changes anything.
  // One read on the kept descriptor instead of a look at the journal and
  // the identity file. False when no seal stands (or no descriptor is open).
  bool ReadSeal(MysteryId& sealed) const;
  // Seals `id`; only for a shared holder that just read it from the
  // identity file and found no journal. A seal that cannot be written is
  // no seal: the next holder looks the long way.
  void Seal(const MysteryId& id);

 private:
  Status OpenLockFile(bool forWriting);
  Status BreakSeal();
  int fd_ = -1;
  bool writable_ = false;  // opened read-write: fit for TryExclusive
  bool held_ = false;
};

// The lock file's name in the game directory.
inline constexpr const char* kMysteryLockFile = ".sleuther.lock";
// The identity file's name in the game directory.
inline constexpr const char* kMysteryIdFile = ".sleuther.mystery";

}  // namespace gamefiles
