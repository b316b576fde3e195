// Turns a fuzz input into a byte stream and the receive boundaries to feed it by.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

struct Piece {
  const std::uint8_t* data;
  std::size_t length;
};

// The first byte chooses the piece length (1 to 256 bytes); the rest is the stream.
inline std::vector<Piece> PiecesOf(const std::uint8_t* data, std::size_t size) {
  std::vector<Piece> pieces;
  if (size == 0) {
    return pieces;
  }
  const std::size_t piece = std::size_t{data[0]} + 1;
  for (std::size_t at = 1; at < size; at += piece) {
    pieces.push_back({data + at, std::min(piece, size - at)});
  }
  return pieces;
}

// Stops the run with a finding when a property does not hold.
inline void Require(bool holds) {
  if (!holds) {
    std::abort();
  }
}
