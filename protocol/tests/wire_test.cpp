/*
 * Pins the wire functions to byte strings written out by hand, so a mistake shared by encoder and
 * decoder still shows. With kScrambleConstant at 0xFF, scrambling a byte is negation modulo 256,
 * and the expected hex follows from that: 'A' 0x41 becomes 0xbf, '^' 0x5e becomes 0xa2. The
 * round-trip test then sends built payloads back through Decode and SplitSegments.
 */
#include "wire.h"

#include <gtest/gtest.h>

#include <numeric>

#include "test_bytes.h"

namespace {

std::u16string Decode(const Bytes& bytes) { return DecodeTextPayload(bytes.data(), bytes.size()); }

TEST(Scramble, TwiceRestoresEveryByteAndOnlyZeroStaysZero) {
  Bytes all(256);
  std::iota(all.begin(), all.end(), 0);
  Bytes scrambled = all;
  EXPECT_EQ(ScrambleBytes(scrambled.data(), scrambled.size()), 256u);
  for (int b = 0; b < 256; ++b) {
    // Checks for zero rather than for change, because 0x80 also maps to itself: 256 - 128 = 128.
    EXPECT_EQ(scrambled[b] == 0, b == 0) << "byte " << b;
  }
  ScrambleBytes(scrambled.data(), scrambled.size());
  EXPECT_EQ(scrambled, all);
}

TEST(Scramble, LengthZeroChangesNothing) {
  Bytes bytes = {1, 2, 3};
  EXPECT_EQ(ScrambleBytes(bytes.data(), 0), 0u);
  EXPECT_EQ(bytes, (Bytes{1, 2, 3}));
  // A null pointer is acceptable here only because the loop never runs for length zero.
  EXPECT_EQ(ScrambleBytes(nullptr, 0), 0u);
}

TEST(Framing, KindsAndHeadersAreLittleEndian) {
  EXPECT_EQ(Concat(EncodeKind(MSG_KEEPALIVE)), Hex("00 70 00 00"));
  EXPECT_EQ(Concat(EncodeKind(MSG_ITEM_LIST_EMPTY)), Hex("22 42 00 00"));
  EXPECT_EQ(Concat(EncodeKind(MSG_VOTE_START)), Hex("60 42 00 00"));
  EXPECT_EQ(Concat(EncodeHeader(MSG_ITEM_LIST, 5)), Hex("00 50 00 00 05 00 00 00"));
  // 38 is the length of the two-row payload in the Results test: 18 text units plus the zero unit,
  // two bytes each.
  EXPECT_EQ(Concat(EncodeHeader(MSG_RESULTS, 38)), Hex("66 66 00 00 26 00 00 00"));
  EXPECT_EQ(Concat(EncodeHeader(MSG_RESULTS, -2)), Hex("66 66 00 00 fe ff ff ff"));
  EXPECT_EQ(ReadInt32LE(Hex("ff ff ff ff").data()), -1);
  EXPECT_EQ(ReadInt32LE(Hex("00 00 00 80").data()), INT32_MIN);
  EXPECT_EQ(ReadInt32LE(Hex("78 56 34 12").data()), 0x12345678);
}

TEST(Payloads, ItemListOfTwoItems) {
  // «A», «^», «B», «^», zero: N = 5 code units.
  const Bytes payload = BuildItemListPayload({u"A", u"B"});
  EXPECT_EQ(payload, Hex("bf 00 a2 00 be 00 a2 00 00 00"));
  EXPECT_EQ(payload.size() / 2, 5u);
}

TEST(Payloads, ItemListOfOneItemScramblesOnlyItsFirstFourBytes) {
  Bytes payload = BuildItemListPayload({u"A"});
  ASSERT_EQ(payload.size() / 2, 3u);
  EXPECT_EQ(payload, Hex("bf 00 a2 00 00 00"));
  // A second scramble undoes the first, so the first two units read as plain 'A' and '^'. The zero
  // unit was never scrambled and stays out of the range.
  ScrambleBytes(payload.data(), 4);
  EXPECT_EQ(payload, Hex("41 00 5e 00 00 00"));
}

TEST(Payloads, Results) {
  const std::vector<std::pair<std::u16string, std::uint32_t>> tally = {{u"A", 2}, {u"B", 0}};
  EXPECT_EQ(BuildResultsText(tally), u"A (票数:2)^B (票数:0)^");
  const Bytes payload = BuildResultsPayload(tally);
  // 票 is U+7968, so its bytes 68 79 go out low byte first as 98 87; 数 (U+6570) becomes 90 9b in
  // the same way.
  EXPECT_EQ(payload, Hex("bf 00 e0 00 d8 00 98 87 90 9b c6 00 ce 00 d7 00 a2 00"
                         "be 00 e0 00 d8 00 98 87 90 9b c6 00 d0 00 d7 00 a2 00 00 00"));
  EXPECT_EQ(BuildResultsText({{u"x", 4294967295u}}), u"x (票数:4294967295)^");
}

TEST(Payloads, BallotIsScrambledNameAndPlainZeroUnit) {
  EXPECT_EQ(BuildBallot(u"A"), Hex("bf 00 00 00"));
  EXPECT_EQ(BuildBallot(u"票"), Hex("98 87 00 00"));
  EXPECT_EQ(BuildBallot(u""), Hex("00 00"));
}

// Scrambled text holds zero bytes wherever its text does (the high byte of
// every ASCII unit); only a whole zero unit ends it.
TEST(Payloads, NamesRoundTripThroughListPayload) {
  // U+0100, U+FF00 and 0xD800 have a zero low byte, which a bytewise search for the end could
  // mistake for the terminator. The lone surrogate must pass through unvalidated. 2999 units is
  // the longest name that fits kMaxBallotBytes: 2999 * 2 + 2 = 6000.
  const std::vector<std::u16string> names = {u"A",
                                             u"\u0100",
                                             u"\uFF00",
                                             u"\u0100\u0041",
                                             u"投票项目",
                                             u"\U0001F600",
                                             std::u16string(1, u'\xD800'),
                                             std::u16string(2999, u'x')};
  const Bytes payload = BuildItemListPayload(names);
  EXPECT_EQ(SplitSegments(Decode(payload)), names);
}

TEST(Payloads, DecodeNeverReadsPastItsInput) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::u16string text;
  };
  // The last two bytes are taken for the zero unit and left as they came. So "bf 00 be 00" gives
  // 'A' and then U+00BE, not 'B', and in the three-byte case only the first byte is unscrambled.
  const std::vector<Case> cases = {
      {"empty", {}, u""},
      {"one byte", Hex("bf"), u""},
      {"only the zero unit", Hex("00 00"), u""},
      {"odd length keeps whole units", Hex("bf 00 41"), u"A"},
      {"no zero unit keeps every unit", Hex("bf 00 be 00"), u"A\u00BE"},
      {"stops at the first zero unit", Hex("bf 00 00 00 be 00 00 00"), u"A"},
      {"zero bytes inside units", Hex("00 ff bf 00 00 00"), u"\u0100A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decode(c.bytes), c.text) << c.what;
  }
}

TEST(Payloads, SplitSegments) {
  struct Case {
    std::u16string text;
    std::vector<std::u16string> segments;
  };
  // A segment exists only once its '^' is found, so "A^B" loses B while "^^" yields two empty
  // names.
  const std::vector<Case> cases = {
      {u"", {}},
      {u"A", {}},
      {u"A^B^", {u"A", u"B"}},
      {u"A^B", {u"A"}},
      {u"^^", {u"", u""}},
      {u"A (票数:2)^B (票数:0)^", {u"A (票数:2)", u"B (票数:0)"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitSegments(c.text), c.segments);
  }
}

}  // namespace
