/*
 * Drives many connections from one thread, without locks. Connect opens peers in batches and, like
 * the other reading calls, goes through PumpUntil, which asks the readiness set for slots with
 * input and hands each to ReadPeer. That feeds the peer's parser, records the messages and calls
 * the observer. A slot is the peer's index in peers_, so a lost peer is marked closed and never
 * erased. An open peer that is being read is registered in readiness_, and Drop and Close take it
 * out before closing the descriptor.
 */
#include "load_clients.h"

#include <algorithm>
#include <thread>

namespace {

// The server listens with a backlog of 100; stay well below it so that no
// SYN is dropped (a dropped SYN costs a one-second retransmission).
constexpr std::size_t kMaxUnaccepted = 50;

int ToMs(Clock::duration d) {
  // Rounding up turns a remainder of 0.3 ms into a 1 ms wait; 0 would spin. The cap makes
  // PumpUntil look at done() about every 100 ms even without input, which conditions such as a
  // child's exit depend on.
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(d).count();
  return static_cast<int>(std::clamp<long long>(ms, 0, 100));
}

}  // namespace

LoadClients::LoadClients(std::string address, std::uint16_t port)
    : address_(std::move(address)), port_(port) {}

LoadClients::~LoadClients() {
  for (Peer& peer : peers_) sockets::Close(peer.fd);
}

bool LoadClients::RaiseDescriptorLimit(std::size_t connections) {
  return load_sockets::RaiseDescriptorLimit(connections);
}

bool LoadClients::OpenOne(std::size_t slot) {
  bool refused = false;
  const sockets::SocketFd fd = load_sockets::Open(address_, port_, &refused);
  // On a retry this also discards the parser state and flags of the failed attempt.
  peers_[slot] = Peer{};
  if (fd == sockets::kNoSocket) {
    // Refused at once: tried again as one refused while connecting.
    peers_[slot].refused = refused;
    peers_[slot].closedByServer = true;
    peers_[slot].closedAt = Clock::now();
    // True after a refusal means the slot has no connection but may be retried; Connect finds it
    // because Open() is false.
    return refused;
  }
  if (!readiness_.Add(fd, slot)) {
    sockets::Close(fd);
    return false;
  }
  peers_[slot].fd = fd;
  return true;
}

bool LoadClients::Connect(std::size_t count, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  const std::size_t last = peers_.size() + count;
  std::size_t listed = peers_.size();  // peers before this one are all listed
  while (listed < last) {
    // 120 new peers go out as 50, 50 and 20 when none is refused: the wait below ends once the
    // whole batch is listed or one of its peers has closed.
    while (peers_.size() < last && peers_.size() - listed < kMaxUnaccepted) {
      peers_.emplace_back();
      if (!OpenOne(peers_.size() - 1)) return false;
    }
    const bool progress = PumpUntil(
        [&] {
          while (listed < peers_.size() && peers_[listed].listed) ++listed;
          return listed == peers_.size() ||
                 std::any_of(peers_.begin() + static_cast<std::ptrdiff_t>(listed), peers_.end(),
                             [](const Peer& p) { return !p.Open(); });
        },
        deadline - Clock::now());
    if (!progress) return false;
    for (std::size_t i = listed; i < peers_.size(); ++i) {
      if (peers_[i].Open()) continue;
      // Not listening yet (the window is still starting): try again shortly.
      if (!peers_[i].refused || Clock::now() >= deadline) return false;
      // Each refused peer sleeps separately, so 50 of them take at least a second, and nothing is
      // read meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!OpenOne(i)) return false;
    }
  }
  return true;
}

bool LoadClients::PumpUntil(const std::function<bool()>& done, Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  std::vector<std::size_t> ready;
  for (;;) {
    // Tested before the deadline, so a condition that already holds succeeds even when the wait is
    // zero or negative.
    if (done()) return true;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    if (!readiness_.Wait(ToMs(left), ready)) return done();
    for (const std::size_t i : ready) ReadPeer(i);
  }
}

void LoadClients::PumpFor(Clock::duration span) {
  PumpUntil([] { return false; }, span);
}

void LoadClients::ReadPeer(std::size_t i) {
  Peer& peer = peers_[i];
  // An observer called for an earlier slot of the same batch may have closed or stopped this peer.
  if (!peer.Open() || !peer.reading) return;
  const std::ptrdiff_t got = sockets::Recv(peer.fd, buffer_.data(), buffer_.size(), true);
  if (got < 0 && sockets::WouldBlock()) return;
  if (got <= 0) {
    // Must come before Drop, whose close may overwrite the error that ReceiveRefused looks at.
    peer.refused = got < 0 && load_sockets::ReceiveRefused();
    Drop(i, true);
    return;
  }
  // One time for all messages completed by this receive, taken before parsing so that decoding
  // does not add to it.
  const auto now = Clock::now();
  peer.parser.Feed(buffer_.data(), static_cast<std::size_t>(got));
  ServerMessage message;
  while (peer.parser.Next(message)) {
    Arrival arrival{message.kind, {}, now};
    if (message.kind == MSG_ITEM_LIST || message.kind == MSG_RESULTS) {
      arrival.text = DecodeTextPayload(message.payload.data(), message.payload.size());
    }
    if (message.kind == MSG_ITEM_LIST || message.kind == MSG_ITEM_LIST_EMPTY) peer.listed = true;
    // Must run before the move below takes the text away.
    if (observer_) observer_(i, arrival);
    if (message.kind == MSG_KEEPALIVE) {
      peer.listed = true;
      ++peer.keepAlives;
      peer.lastKeepAlive = now;
    } else {
      peer.messages.push_back(std::move(arrival));
    }
  }
  // Tested after the loop, so messages framed before the break are kept.
  if (peer.parser.Broken()) Drop(i, true);
}

void LoadClients::Drop(std::size_t i, bool byServer) {
  Peer& peer = peers_[i];
  if (!peer.Open()) return;
  if (peer.reading) readiness_.Remove(peer.fd);
  sockets::Close(peer.fd);
  peer.fd = sockets::kNoSocket;
  peer.closedByServer = byServer;
  peer.closedAt = Clock::now();
}

void LoadClients::MarkAll() {
  for (Peer& peer : peers_) peer.mark = peer.messages.size();
}

// The pointer may dangle once the peer is read again, because messages can reallocate. Keep-alives
// are not stored, so asking for MSG_KEEPALIVE gives null.
const Arrival* LoadClients::FirstSince(std::size_t i, std::int32_t kind) const {
  const Peer& peer = peers_[i];
  for (std::size_t m = peer.mark; m < peer.messages.size(); ++m) {
    if (peer.messages[m].kind == kind) return &peer.messages[m];
  }
  return nullptr;
}

bool LoadClients::AllHave(std::int32_t kind, std::size_t first, std::size_t last) const {
  last = std::min(last, peers_.size());
  for (std::size_t i = first; i < last; ++i) {
    // Closed peers are skipped, so the result is also true when none is open; a caller that needs
    // everyone must check OpenCount() too.
    if (peers_[i].Open() && FirstSince(i, kind) == nullptr) return false;
  }
  return true;
}

std::size_t LoadClients::OpenCount() const {
  return static_cast<std::size_t>(
      std::count_if(peers_.begin(), peers_.end(), [](const Peer& p) { return p.Open(); }));
}

bool LoadClients::SendBallot(std::size_t i, std::u16string_view name) {
  const std::vector<std::uint8_t> ballot = BuildBallot(name);
  if (!peers_[i].Open()) return false;
  const std::ptrdiff_t sent = sockets::Send(peers_[i].fd, ballot.data(), ballot.size());
  return sent == static_cast<std::ptrdiff_t>(ballot.size());
}

std::size_t LoadClients::SendRaw(std::size_t i, const std::vector<std::uint8_t>& bytes,
                                 Clock::duration wait) {
  const auto deadline = Clock::now() + wait;
  std::size_t sent = 0;
  while (sent < bytes.size() && peers_[i].Open()) {
    const std::ptrdiff_t n =
        sockets::Send(peers_[i].fd, bytes.data() + sent, bytes.size() - sent, true);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && !sockets::WouldBlock()) break;
    // A full buffer waits for room in steps of at most 100 ms; no peer is read meanwhile.
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) break;
    load_sockets::WaitWritable(peers_[i].fd, ToMs(left));
  }
  return sent;
}

// The socket must leave the set, or its unread input would end every later wait at once. As it is
// no longer read, a close by the server goes unnoticed and Open() stays true.
void LoadClients::StopReading(std::size_t i) {
  Peer& peer = peers_[i];
  if (!peer.Open() || !peer.reading) return;
  peer.reading = false;
  readiness_.Remove(peer.fd);
}

void LoadClients::Close(std::size_t i, bool reset) {
  Peer& peer = peers_[i];
  if (!peer.Open()) return;
  if (reset) {
    if (peer.reading) readiness_.Remove(peer.fd);
    load_sockets::CloseWithReset(peer.fd);
    peer.fd = sockets::kNoSocket;
    peer.closedByServer = false;
    peer.closedAt = Clock::now();
    return;
  }
  Drop(i, false);
}
