// A growable byte buffer for framing a TCP stream.
//
//   +-------------------+------------------+
//   |  retrieved bytes  |  readable bytes  |
//   +-------------------+------------------+
//   0            readIndex()            size
//
// Bytes are appended at the end and consumed from the read index, so a parser
// built on it sees the stream whatever the receive boundaries were.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteBuffer {
 public:
  void Append(const std::uint8_t* data, std::size_t length);
  std::size_t Readable() const { return bytes_.size() - read_; }
  const std::uint8_t* Peek() const { return bytes_.data() + read_; }
  // Little-endian 32-bit value at offset `at` of the readable bytes; needs at + 4 readable.
  std::int32_t PeekInt32(std::size_t at = 0) const;
  void Retrieve(std::size_t length);  // length <= Readable()
  void RetrieveAll();

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t read_ = 0;
};
