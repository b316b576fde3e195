#include "byte_buffer.h"

#include <algorithm>
#include <cassert>

#include "wire.h"

void ByteBuffer::Append(const std::uint8_t* data, std::size_t length) {
  if (length == 0) {
    return;
  }
  // Drop the retrieved prefix once it outweighs what is still unread, so a
  // long-lived stream keeps a buffer the size of its largest message.
  if (read_ > 0 && read_ >= Readable()) {
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
  bytes_.insert(bytes_.end(), data, data + length);
}

std::int32_t ByteBuffer::PeekInt32(std::size_t at) const {
  assert(at + 4 <= Readable());
  return ReadInt32LE(Peek() + at);
}

void ByteBuffer::Retrieve(std::size_t length) {
  assert(length <= Readable());
  read_ += std::min(length, Readable());
  if (read_ == bytes_.size()) {
    RetrieveAll();
  }
}

void ByteBuffer::RetrieveAll() {
  bytes_.clear();
  read_ = 0;
}
