// What the parsers allocate: never a peer's claim up front, never more than a
// ballot's worth under a flood, and a failed allocation skips its message
// without losing the ones after it. The global allocator is replaced here to
// watch and to fail large requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "ballot_framer.h"
#include "server_stream.h"
#include "test_bytes.h"
#include "wire.h"

namespace {

std::size_t failAbove = 0;  // 0: never fail
std::size_t largest = 0;

void* Allocate(std::size_t size) {
  if (failAbove != 0 && size > failAbove) {
    throw std::bad_alloc();
  }
  largest = std::max(largest, size);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}

// Watches the allocations of one scope.
class AllocationWatch {
 public:
  explicit AllocationWatch(std::size_t failAboveBytes = 0) {
    largest = 0;
    failAbove = failAboveBytes;
  }
  ~AllocationWatch() { failAbove = 0; }
  std::size_t Largest() const { return largest; }
};

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

struct Received {
  std::int32_t kind;
  std::size_t payloadBytes;
  bool outOfMemory;
  bool operator==(const Received&) const = default;
};

TEST(Allocation, FailedPayloadIsReportedAndSkippedWithoutLosingTheNextMessage) {
  const Bytes payload(5000, 0x41);
  const Bytes stream =
      Concat(EncodeHeader(MSG_ITEM_LIST, 2500), payload, EncodeKind(MSG_VOTE_START),
             EncodeHeader(MSG_RESULTS, 4), Hex("01 02 03 04"));
  for (std::size_t piece : {100, 1}) {  // small pieces: only the payload is large
    const auto pieces = Pieces(stream, piece);
    std::vector<Received> got;
    got.reserve(8);
    {
      AllocationWatch watch(/*failAboveBytes=*/1024);
      ServerStreamParser parser;
      for (const auto& p : pieces) {
        parser.Feed(p.data(), p.size());
        ServerMessage m;
        while (parser.Next(m)) {
          got.push_back({m.kind, m.payload.size(), m.outOfMemory});
        }
      }
      EXPECT_FALSE(parser.Broken());
    }
    const std::vector<Received> expected = {
        {MSG_ITEM_LIST, 0, true}, {MSG_VOTE_START, 0, false}, {MSG_RESULTS, 4, false}};
    EXPECT_EQ(got, expected) << "pieces of " << piece;
  }
}

TEST(Allocation, AHeaderAloneDoesNotReserveItsClaim) {
  const Bytes header =
      Concat(EncodeHeader(MSG_RESULTS, static_cast<std::int32_t>(kMaxPayloadBytes)));
  const Bytes some(64 * 1024, 0x41);
  ServerStreamParser parser;
  ServerMessage m;
  AllocationWatch watch;
  parser.Feed(header.data(), header.size());
  parser.Feed(some.data(), some.size());
  EXPECT_FALSE(parser.Next(m));
  EXPECT_LE(watch.Largest(), 2 * some.size());
}

TEST(Allocation, FramerHoldsAtMostOneBallotUnderAFlood) {
  const Bytes flood(1 << 20, 0x41);
  const Bytes ballot = BuildBallot(u"B");
  BallotFramer framer;
  AllocationWatch watch;
  EXPECT_TRUE(framer.Feed(flood.data(), flood.size()).empty());
  const auto names = framer.Feed(ballot.data(), ballot.size());
  EXPECT_LE(watch.Largest(), 4 * kMaxBallotBytes);
  // The flood's tail is one too-long ballot ending at this zero unit; the next one counts.
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(framer.Feed(ballot.data(), ballot.size()), std::vector<std::u16string>{u"B"});
}

}  // namespace
