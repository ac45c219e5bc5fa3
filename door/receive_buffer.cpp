/*
 * A ring of bytes whose fill level drives flow control: one request at most is pending, and a
 * newer one replaces it until TakeFlowRequest collects it.
 */
#include "door/receive_buffer.h"

namespace door {

bool ReceiveBuffer::Push(unsigned char byte) {
  if (count_ == kCapacity) return false;
  bytes_[(head_ + count_) % kCapacity] = byte;
  ++count_;
  // xoffSent_ limits this to one request per filling: the 769th waiting byte asks for XOFF.
  if (count_ > kXoffAbove && !xoffSent_) {
    xoffSent_ = true;
    pending_ = FlowRequest::SendXoff;
  }
  return true;
}

int ReceiveBuffer::Pop() {
  if (count_ == 0) return -1;
  unsigned char b = bytes_[head_];
  head_ = (head_ + 1) % kCapacity;
  --count_;
  if (count_ < kXonBelow && xoffSent_) {
    xoffSent_ = false;
    pending_ = FlowRequest::SendXon;
  }
  return b;
}

void ReceiveBuffer::Clear() {
  head_ = count_ = 0;
  if (xoffSent_) {
    xoffSent_ = false;
    pending_ = FlowRequest::SendXon;
  }
}

ReceiveBuffer::FlowRequest ReceiveBuffer::TakeFlowRequest() {
  FlowRequest r = pending_;
  pending_ = FlowRequest::None;
  return r;
}

}  // namespace door
