/*
 * Checks that BallotFramer finds the same names however the bytes are cut into receives, and where
 * its length limit lies. Frame() feeds a list of pieces to a framer and gathers the names; the
 * tests compare these with what went into BuildBallot() or with hand-written bytes.
 */
#include "ballot_framer.h"

#include <gtest/gtest.h>

#include "test_bytes.h"
#include "wire.h"

namespace {

using Names = std::vector<std::u16string>;

// The caller owns the framer, so partial input and the discarding state carry over from one call
// to the next.
Names Frame(BallotFramer& framer, const std::vector<Bytes>& pieces) {
  Names names;
  for (const auto& piece : pieces) {
    for (auto& name : framer.Feed(piece.data(), piece.size())) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

// With its zero unit this makes 3000 units, exactly kMaxBallotBytes. The framer looks for the zero
// unit before it checks for a full buffer, so the ballot still counts.
const std::u16string kLongest(kMaxBallotBytes / 2 - 1, u'票');  // 2999 units
// These units alone fill the buffer, so the ballot is discarded before its zero unit arrives.
const std::u16string kTooLong(kMaxBallotBytes / 2, u'x');       // 3000 units

TEST(BallotFramer, BallotsWhateverTheReceiveBoundaries) {
  struct Case {
    const char* what;
    Bytes stream;
    Names names;
  };
  // The flood case fills the buffer three times, and each time it is emptied; the 2 bytes left
  // over go with the zero unit that ends the discarded ballot.
  const std::vector<Case> cases = {
      {"one ballot", BuildBallot(u"A"), {u"A"}},
      {"two ballots in one receive",
       Concat(BuildBallot(u"投票"), BuildBallot(u"B")),
       {u"投票", u"B"}},
      {"empty ballot", BuildBallot(u""), {u""}},
      {"unfinished ballot waits", Hex("bf 00 be 00"), {}},
      {"2999 units count", BuildBallot(kLongest), {kLongest}},
      {"3000 units do not, the next ballot does",
       Concat(BuildBallot(kTooLong), BuildBallot(u"A")),
       {u"A"}},
      {"a long flood is one discarded ballot",
       Concat(Bytes(3 * kMaxBallotBytes + 2, 0x41), Hex("00 00"), BuildBallot(u"A")),
       {u"A"}},
      // A zero byte pair at an odd offset straddles two units and ends nothing.
      {"odd-aligned zero bytes", Hex("bf 00 00 be 00 00"), {u"A\u4200"}},
      {"junk without a zero unit", Hex("01 02 03 04 05"), {}},
      {"junk up to a zero unit is a ballot", Hex("01 02 03 00 00 00"), {u"\uFEFF\u00FD"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {0, 1, 3, 4, 999}) {
      BallotFramer framer;
      EXPECT_EQ(Frame(framer, Pieces(c.stream, piece)), c.names)
          << c.what << ", pieces of " << piece;
    }
  }
}

TEST(BallotFramer, BallotSplitAnywhereCountsOnce) {
  const Bytes ballot = BuildBallot(u"投票项目");
  // Four units and the zero unit make 10 bytes, so the cuts run from 1 to 9; the odd ones split a
  // code unit between two receives.
  for (std::size_t cut = 1; cut < ballot.size(); ++cut) {
    const auto at = ballot.begin() + static_cast<std::ptrdiff_t>(cut);
    BallotFramer framer;
    EXPECT_EQ(Frame(framer, {Bytes(ballot.begin(), at), Bytes(at, ballot.end())}),
              Names{u"投票项目"})
        << "cut at " << cut;
  }
}

TEST(BallotFramer, ResetForgetsPartialAndDiscardedInput) {
  BallotFramer framer;
  // Three bytes stay buffered. Without the Reset() the next ballot would be appended at an odd
  // offset and its units misread.
  EXPECT_TRUE(Frame(framer, {Hex("bf 00 be")}).empty());
  framer.Reset();
  EXPECT_EQ(Frame(framer, {BuildBallot(u"B")}), Names{u"B"});

  const Bytes tooLong = BuildBallot(kTooLong);
  // Without its zero unit the ballot is exactly a full buffer, which leaves the framer discarding.
  // Without the Reset() the next ballot would be dropped as the end of this one.
  EXPECT_TRUE(Frame(framer, {Bytes(tooLong.begin(), tooLong.end() - 2)}).empty());
  framer.Reset();
  EXPECT_EQ(Frame(framer, {BuildBallot(u"C")}), Names{u"C"});
}

}  // namespace
