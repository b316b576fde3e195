/*
 * Checks ServerStreamParser against streams built with the protocol's own encoders. Parse() runs a
 * fresh parser over a list of pieces and returns the messages with the final broken state, so a
 * test can compare one stream under several ways of cutting it. A table covers the size limits and
 * unfinished input, and the last test keeps one parser in use after it has broken.
 */
#include "server_stream.h"

#include <gtest/gtest.h>

#include "test_bytes.h"
#include "wire.h"

namespace {

// The compared part of a ServerMessage, with the equality EXPECT_EQ needs; Parse() checks
// outOfMemory itself.
struct Message {
  std::int32_t kind;
  Bytes payload;
  bool operator==(const Message&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, which then
// show a payload's size instead of its bytes.
void PrintTo(const Message& m, std::ostream* os) {
  *os << "kind 0x" << std::hex << m.kind << std::dec << " with " << m.payload.size() << " bytes";
}

struct Outcome {
  std::vector<Message> messages;
  bool broken = false;
};

// Feeds the pieces one by one, taking whatever messages each completes.
Outcome Parse(const std::vector<Bytes>& pieces) {
  ServerStreamParser parser;
  Outcome out;
  for (const auto& piece : pieces) {
    parser.Feed(piece.data(), piece.size());
    ServerMessage m;
    // One piece can complete several messages, so the parser is drained before the next piece is
    // fed.
    while (parser.Next(m)) {
      EXPECT_FALSE(m.outOfMemory);
      out.messages.push_back({m.kind, m.payload});
    }
  }
  // Read after the last Next(), because a bad size is noticed there and not in Feed().
  out.broken = parser.Broken();
  return out;
}

Bytes Kind(std::int32_t kind) { return Concat(EncodeKind(kind)); }
// The size goes into the header as given, without a look at the payload, so the cases can announce
// negative, too large or unfulfilled sizes.
Bytes Header(std::int32_t kind, std::int32_t size) { return Concat(EncodeHeader(kind, size)); }

// Constants at namespace scope are initialised in the order they are defined here, so the two
// payloads must stay above kSession and kSessionMessages, which copy them. The list is sent with a
// size of 5 code units, which the parser reads as 10 bytes.
const Bytes kList = BuildItemListPayload({u"A", u"B"});
const Bytes kResults = BuildResultsPayload({{u"A", 2}, {u"B", 0}});

// Everything the server sends in a session, back to back.
const Bytes kSession =
    Concat(Kind(MSG_KEEPALIVE), Header(MSG_ITEM_LIST, 5), kList, Kind(MSG_VOTE_START),
           Kind(MSG_KEEPALIVE), Header(MSG_RESULTS, static_cast<std::int32_t>(kResults.size())),
           kResults, Kind(MSG_ITEM_LIST_EMPTY));
// Must list the messages in the order kSession sends them; a kind without a payload appears with
// an empty one.
const std::vector<Message> kSessionMessages = {{MSG_KEEPALIVE, {}},     {MSG_ITEM_LIST, kList},
                                               {MSG_VOTE_START, {}},    {MSG_KEEPALIVE, {}},
                                               {MSG_RESULTS, kResults}, {MSG_ITEM_LIST_EMPTY, {}}};

TEST(ServerStream, SameMessagesWhateverTheReceiveBoundaries) {
  for (std::size_t piece : {0, 1, 2, 3, 5, 7, 8, 13}) {
    const Outcome out = Parse(Pieces(kSession, piece));
    EXPECT_EQ(out.messages, kSessionMessages) << "pieces of " << piece;
    EXPECT_FALSE(out.broken);
  }
  // Starting at 1 and stopping before the size leaves both parts non-empty, and the cuts fall
  // inside kinds, size fields and payloads as well as between messages.
  for (std::size_t cut = 1; cut < kSession.size(); ++cut) {
    const auto at = kSession.begin() + static_cast<std::ptrdiff_t>(cut);
    EXPECT_EQ(Parse({Bytes(kSession.begin(), at), Bytes(at, kSession.end())}).messages,
              kSessionMessages)
        << "cut at " << cut;
  }
}

TEST(ServerStream, MessagesAndBrokenSizes) {
  // 33554432 units are 67108864 bytes, exactly kMaxPayloadBytes, so this count is accepted and one
  // more breaks the stream.
  constexpr std::int32_t kMaxUnits = static_cast<std::int32_t>(kMaxPayloadBytes / 2);
  constexpr std::int32_t kMaxBytes = static_cast<std::int32_t>(kMaxPayloadBytes);
  struct Case {
    const char* what;
    Bytes stream;
    std::vector<Message> messages;
    bool broken;
  };
  // An accepted size whose payload has not fully arrived gives no message and no broken state,
  // which is how the largest sizes are tested without sending them. After a bad size the kinds
  // that follow are not reported, but messages before it are. INT32_MAX units would double to -2
  // in 32 bits and pass for a small size; in 64 bits they are 4294967294 bytes, above the limit.
  const std::vector<Case> cases = {
      {"keep-alive, header and payload in one write",
       Concat(Kind(MSG_KEEPALIVE), Header(MSG_ITEM_LIST, 5), kList),
       {{MSG_KEEPALIVE, {}}, {MSG_ITEM_LIST, kList}},
       false},
      {"unknown kinds are 4-byte messages",
       Concat(Kind(0), Kind(-1), Kind(0x1234), Kind(MSG_VOTE_START)),
       {{0, {}}, {-1, {}}, {0x1234, {}}, {MSG_VOTE_START, {}}},
       false},
      {"size 0 is an empty payload",
       Concat(Header(MSG_ITEM_LIST, 0), Header(MSG_RESULTS, 0), Kind(MSG_VOTE_START)),
       {{MSG_ITEM_LIST, {}}, {MSG_RESULTS, {}}, {MSG_VOTE_START, {}}},
       false},
      {"a list counts units, results count bytes",
       Concat(Header(MSG_ITEM_LIST, 2), Hex("01 02 03 04"), Header(MSG_RESULTS, 3), Hex("05 06 07"),
              Kind(MSG_KEEPALIVE)),
       {{MSG_ITEM_LIST, Hex("01 02 03 04")}, {MSG_RESULTS, Hex("05 06 07")}, {MSG_KEEPALIVE, {}}},
       false},
      {"incomplete payload waits", Concat(Header(MSG_ITEM_LIST, 5), Hex("bf 00 a2")), {}, false},
      {"incomplete header waits",
       Concat(Kind(MSG_KEEPALIVE), Hex("00 50 00 00 05")),
       {{MSG_KEEPALIVE, {}}},
       false},
      {"largest sizes are accepted", Concat(Header(MSG_RESULTS, kMaxBytes), Hex("01")), {}, false},
      {"largest list is accepted", Concat(Header(MSG_ITEM_LIST, kMaxUnits)), {}, false},
      {"negative list size",
       Concat(Kind(MSG_KEEPALIVE), Header(MSG_ITEM_LIST, -1), Kind(MSG_VOTE_START)),
       {{MSG_KEEPALIVE, {}}},
       true},
      {"negative results size",
       Concat(Header(MSG_RESULTS, INT32_MIN), Kind(MSG_VOTE_START)),
       {},
       true},
      {"results above the limit", Concat(Header(MSG_RESULTS, kMaxBytes + 1)), {}, true},
      {"list above the limit", Concat(Header(MSG_ITEM_LIST, kMaxUnits + 1)), {}, true},
      {"list whose byte count overflows 32 bits",
       Concat(Header(MSG_ITEM_LIST, INT32_MAX)),
       {},
       true},
  };
  for (const auto& c : cases) {
    // Byte by byte, a bad size must go unnoticed until the eighth header byte is in.
    for (std::size_t piece : {0, 1}) {
      const Outcome out = Parse(Pieces(c.stream, piece));
      EXPECT_EQ(out.messages, c.messages) << c.what << ", pieces of " << piece;
      EXPECT_EQ(out.broken, c.broken) << c.what << ", pieces of " << piece;
    }
  }
}

TEST(ServerStream, StaysBrokenAndIgnoresWhatFollows) {
  ServerStreamParser parser;
  // The whole 8-byte header is present, so the first Next() already judges the size.
  const Bytes bad = Header(MSG_RESULTS, -5);
  parser.Feed(bad.data(), bad.size());
  ServerMessage m;
  EXPECT_FALSE(parser.Next(m));
  EXPECT_TRUE(parser.Broken());
  // A good session follows, yet Feed() no longer stores bytes and Next() returns false at once:
  // there is no way back to a working state.
  parser.Feed(kSession.data(), kSession.size());
  EXPECT_FALSE(parser.Next(m));
  EXPECT_TRUE(parser.Broken());
}

}  // namespace
