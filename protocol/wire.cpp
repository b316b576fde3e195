/*
 * Converts kinds, sizes and texts to wire bytes and back, keeping no state between calls. The
 * list, results and ballot builders differ only in the text they assemble; all of them end in
 * EncodeTextPayload. DecodeTextPayload reverses that step, and SplitSegments cuts the resulting
 * text at the separators.
 */
#include "wire.h"

namespace {

void PutInt32LE(std::uint8_t* out, std::int32_t value) {
  // Shifting an unsigned copy gives the two's complement bytes of negative values: -2 becomes fe
  // ff ff ff.
  const auto bits = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) {
    out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  }
}

}  // namespace

std::size_t ScrambleBytes(std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // The operands are promoted to int and the result can be negative; the cast reduces it modulo
    // 256. For 0x41: -66 - 255 = -321, which becomes 0xbf.
    data[i] = static_cast<std::uint8_t>(~data[i] - kScrambleConstant);
  }
  return length;
}

std::array<std::uint8_t, 4> EncodeKind(std::int32_t kind) {
  std::array<std::uint8_t, 4> bytes{};
  PutInt32LE(bytes.data(), kind);
  return bytes;
}

std::array<std::uint8_t, 8> EncodeHeader(std::int32_t kind, std::int32_t size) {
  std::array<std::uint8_t, 8> bytes{};
  PutInt32LE(bytes.data(), kind);
  PutInt32LE(bytes.data() + 4, size);
  return bytes;
}

std::int32_t ReadInt32LE(const std::uint8_t* bytes) {
  std::uint32_t bits = 0;
  // Starts at the most significant byte, so each shift makes room for the next lower one.
  for (int i = 3; i >= 0; --i) {
    bits = bits << 8 | bytes[i];
  }
  return static_cast<std::int32_t>(bits);
}

std::vector<std::uint8_t> EncodeTextPayload(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * (text.size() + 1));
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  // Must run before the zero unit is appended, which keeps the terminator outside the scrambled
  // range.
  ScrambleBytes(bytes.data(), bytes.size());
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

std::vector<std::uint8_t> BuildItemListPayload(const std::vector<std::u16string>& names) {
  std::u16string text;
  for (const auto& name : names) {
    text += name;
    text += kSeparator;
  }
  return EncodeTextPayload(text);
}

std::u16string BuildResultsText(
    const std::vector<std::pair<std::u16string, std::uint32_t>>& tally) {
  std::u16string text;
  for (const auto& [name, count] : tally) {
    text += name;
    text += u" (票数:";
    for (char c : std::to_string(count)) {
      text += static_cast<char16_t>(c);
    }
    text += u')';
    text += kSeparator;
  }
  return text;
}

std::vector<std::uint8_t> BuildResultsPayload(
    const std::vector<std::pair<std::u16string, std::uint32_t>>& tally) {
  return EncodeTextPayload(BuildResultsText(tally));
}

std::vector<std::uint8_t> BuildBallot(std::u16string_view name) { return EncodeTextPayload(name); }

std::u16string DecodeTextPayload(const std::uint8_t* data, std::size_t length) {
  // Works on a copy because ScrambleBytes writes in place and the input is const.
  std::vector<std::uint8_t> bytes(data, data + length);
  // Without this check, length - 2 would wrap to a huge count for lengths 0 and 1.
  if (length >= 2) {
    ScrambleBytes(bytes.data(), length - 2);
  }
  std::u16string text;
  text.reserve(length / 2);
  // Written as i + 1 < length so that length 0 cannot underflow and an odd last byte is skipped.
  for (std::size_t i = 0; i + 1 < length; i += 2) {
    const auto unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
    if (unit == 0) {
      break;
    }
    text += unit;
  }
  return text;
}

std::vector<std::u16string> SplitSegments(std::u16string_view text) {
  std::vector<std::u16string> segments;
  for (std::size_t end = text.find(kSeparator); end != std::u16string_view::npos;
       end = text.find(kSeparator)) {
    segments.emplace_back(text.substr(0, end));
    // Moves only the view past the separator; the segments already stored own their characters.
    text.remove_prefix(end + 1);
  }
  return segments;
}
