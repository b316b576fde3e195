// Small helpers for writing wire bytes in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

// "bf 00 a2 00" -> {0xbf, 0x00, 0xa2, 0x00}
inline Bytes Hex(std::string_view text) {
  Bytes bytes;
  std::string digits;
  for (char c : text) {
    if (c != ' ') {
      digits += c;
    }
    if (digits.size() == 2) {
      bytes.push_back(static_cast<std::uint8_t>(std::stoul(digits, nullptr, 16)));
      digits.clear();
    }
  }
  return bytes;
}

template <typename... Parts>
Bytes Concat(const Parts&... parts) {
  Bytes bytes;
  (bytes.insert(bytes.end(), std::begin(parts), std::end(parts)), ...);
  return bytes;
}

// Cuts `stream` into pieces of at most `piece` bytes (0: one piece).
inline std::vector<Bytes> Pieces(const Bytes& stream, std::size_t piece) {
  if (piece == 0) {
    return {stream};
  }
  std::vector<Bytes> pieces;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    pieces.emplace_back(
        stream.begin() + static_cast<std::ptrdiff_t>(at),
        stream.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, stream.size())));
  }
  return pieces;
}
