// The caller's receive buffer: 1024 bytes at most. With XON/XOFF in force it
// asks for an XOFF to the caller when more than 768 bytes wait and for an
// XON once reading brings the count below 256.
#pragma once

#include <array>
#include <cstddef>

namespace door {

class ReceiveBuffer {
 public:
  static constexpr std::size_t kCapacity = 1024;
  static constexpr std::size_t kXoffAbove = 768;
  static constexpr std::size_t kXonBelow = 256;

  enum class FlowRequest { None, SendXoff, SendXon };

  std::size_t Count() const { return count_; }
  std::size_t Space() const { return kCapacity - count_; }
  bool Empty() const { return count_ == 0; }

  // False when the buffer is full (the byte is not stored).
  bool Push(unsigned char byte);
  // The next byte, or -1 when empty.
  int Pop();
  void Clear();
  // What the line must send to the caller now, if anything; asking clears it.
  FlowRequest TakeFlowRequest();

 private:
  std::array<unsigned char, kCapacity> bytes_{};
  std::size_t head_ = 0, count_ = 0;
  bool xoffSent_ = false;
  FlowRequest pending_ = FlowRequest::None;
};

}  // namespace door
