// The client's stream parser must take any bytes and yield the same messages
// whatever the receive boundaries.
#include <vector>

#include "fuzz_input.h"
#include "server_stream.h"
#include "wire.h"

namespace {

// One parser's messages in stream order and its last broken state.
struct Parsed {
  std::vector<ServerMessage> messages;
  bool broken = false;
};

// Must follow each Feed(): sizes are judged inside Next(), so Broken() is current once Next() has
// returned false. Next() assigns the whole message on success, which makes the moved-from one
// reusable.
void Drain(ServerStreamParser& parser, Parsed& parsed) {
  ServerMessage message;
  while (parser.Next(message)) {
    Require(message.kind == MSG_ITEM_LIST || message.kind == MSG_RESULTS ||
            message.payload.empty());
    parsed.messages.push_back(std::move(message));
  }
  parsed.broken = parser.Broken();
}

bool Same(const Parsed& a, const Parsed& b) {
  if (a.broken != b.broken || a.messages.size() != b.messages.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.messages.size(); ++i) {
    if (a.messages[i].kind != b.messages[i].kind ||
        a.messages[i].payload != b.messages[i].payload) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  ServerStreamParser inPieces;
  Parsed piecewise;
  for (const Piece& piece : PiecesOf(data, size)) {
    inPieces.Feed(piece.data, piece.length);
    Drain(inPieces, piecewise);
  }
  ServerStreamParser atOnce;
  // Leaves out the byte that chose the piece length, as PiecesOf() does, so both parsers see the
  // same stream; a size of 1 gives an empty one.
  atOnce.Feed(data + 1, size - 1);
  Parsed whole;
  Drain(atOnce, whole);
  Require(Same(piecewise, whole));
  return 0;
}
