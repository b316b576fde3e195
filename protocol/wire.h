// The wire format shared by TesselServer and TesselClient.
//
// Server to client: a 32-bit little-endian kind, for MSG_ITEM_LIST and
// MSG_RESULTS followed by a 32-bit size and, after a pause, the payload.
// Client to server: the bare ballot (scrambled name, then one zero unit).
// Every text is UTF-16LE and travels scrambled except its final zero unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::int32_t MSG_KEEPALIVE = 0x7000;
inline constexpr std::int32_t MSG_ITEM_LIST_EMPTY = 0x4222;
inline constexpr std::int32_t MSG_ITEM_LIST = 0x5000;  // size field: code units
inline constexpr std::int32_t MSG_VOTE_START = 0x4260;
inline constexpr std::int32_t MSG_RESULTS = 0x6666;  // size field: bytes

inline constexpr std::uint16_t SERVER_PORT = 8888;

// One byte compiled into both programs. With 0xFF a byte scrambles to zero
// only if it was zero, so a scrambled text holds a whole zero unit only where
// the text itself does; the server's ballot framing relies on that.
inline constexpr std::uint8_t kScrambleConstant = 0xFF;

// The record separator inside text payloads; never part of an item name.
inline constexpr char16_t kSeparator = u'^';

// Largest ballot the server accepts, zero unit included: 2999 units of name.
inline constexpr std::size_t kMaxBallotBytes = 6000;

// Replaces each byte b by (~b - kScrambleConstant) mod 256, in place. Its own
// inverse. Returns the number of bytes processed.
std::size_t ScrambleBytes(std::uint8_t* data, std::size_t length);

// The three 4-byte messages (MSG_KEEPALIVE, MSG_ITEM_LIST_EMPTY, MSG_VOTE_START).
std::array<std::uint8_t, 4> EncodeKind(std::int32_t kind);
// The 8-byte headers of MSG_ITEM_LIST and MSG_RESULTS.
std::array<std::uint8_t, 8> EncodeHeader(std::int32_t kind, std::int32_t size);
std::int32_t ReadInt32LE(const std::uint8_t* bytes);

// A text payload as it goes on the wire: the UTF-16LE bytes of `text` plus one
// zero unit, all but the final two bytes scrambled.
std::vector<std::uint8_t> EncodeTextPayload(std::u16string_view text);

// Item-list payload: every name followed by '^', in list order, then the zero
// unit (scrambled). Its header's size field is payload.size() / 2.
std::vector<std::uint8_t> BuildItemListPayload(const std::vector<std::u16string>& names);

// One line "%ws (票数:%u)^" per (name, count), in list order, without the zero unit.
std::u16string BuildResultsText(const std::vector<std::pair<std::u16string, std::uint32_t>>& tally);
// Results payload: BuildResultsText plus the zero unit, scrambled. Its
// header's size field is payload.size().
std::vector<std::uint8_t> BuildResultsPayload(
    const std::vector<std::pair<std::u16string, std::uint32_t>>& tally);

// Ballot message: the scrambled name, then one unscrambled zero unit.
std::vector<std::uint8_t> BuildBallot(std::u16string_view name);

// Unscrambles a received text payload of `length` bytes (all but the last two)
// and returns its whole code units up to, not including, the first zero unit
// (or all of them when there is none). Any length is safe, 0 and odd included.
std::u16string DecodeTextPayload(const std::uint8_t* data, std::size_t length);

// The '^'-terminated segments of an unscrambled text; what follows the last
// '^' is ignored.
std::vector<std::u16string> SplitSegments(std::u16string_view text);
