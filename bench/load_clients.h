// Many fake TesselClients in one thread: one readiness wait over N
// connections to the server (load_sockets.h), every message framed per connection and timestamped
// on arrival. Used by the load generator and by the fault tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "load_sockets.h"
#include "server_stream.h"
#include "socket_ops.h"
#include "wire.h"

using Clock = std::chrono::steady_clock;

struct Arrival {
  std::int32_t kind = 0;
  // Lists and results: the payload's text unscrambled, up to its zero unit.
  std::u16string text;
  Clock::time_point at;  // when the message was complete
};

// One connection. Keep-alives are only counted (a long run gets thousands);
// every other message is kept.
struct Peer {
  sockets::SocketFd fd = sockets::kNoSocket;  // kNoSocket once closed
  bool reading = true;
  bool listed = false;  // it has received a list or MSG_ITEM_LIST_EMPTY
  std::vector<Arrival> messages;
  std::size_t mark = 0;  // index into messages: see MarkAll()
  std::size_t keepAlives = 0;
  Clock::time_point lastKeepAlive;
  // The server closed the connection (or it broke) at `closedAt`.
  bool closedByServer = false;
  bool refused = false;  // the connection was refused: nobody listened
  Clock::time_point closedAt;
  ServerStreamParser parser;

  bool Open() const { return fd != sockets::kNoSocket; }
};

class LoadClients {
 public:
  // Called for every message as it is framed, keep-alives included.
  using Observer = std::function<void(std::size_t peer, const Arrival&)>;

  explicit LoadClients(std::string address = "127.0.0.1", std::uint16_t port = SERVER_PORT);
  ~LoadClients();
  LoadClients(const LoadClients&) = delete;
  LoadClients& operator=(const LoadClients&) = delete;

  // Soft limit on open descriptors up to the hard limit. False if N
  // connections still would not fit.
  static bool RaiseDescriptorLimit(std::size_t connections);

  // Opens `count` more connections, never more than the listen backlog can
  // hold unaccepted at once, and waits until the server has listed each one
  // (it has received the item list or MSG_ITEM_LIST_EMPTY). False on a
  // connect failure or when `wait` passes first.
  bool Connect(std::size_t count, Clock::duration wait);

  // Reads what arrives until `done()` holds or `wait` passes; true when done.
  bool PumpUntil(const std::function<bool()>& done, Clock::duration wait);
  // Reads for `span` whatever arrives.
  void PumpFor(Clock::duration span);

  std::size_t Size() const { return peers_.size(); }
  Peer& operator[](std::size_t i) { return peers_[i]; }
  const Peer& operator[](std::size_t i) const { return peers_[i]; }
  void SetObserver(Observer observer) { observer_ = std::move(observer); }

  // Starts a new span of interest: what arrives from now on, per peer.
  void MarkAll();
  // The first message of `kind` peer i received since the mark; null if none.
  const Arrival* FirstSince(std::size_t i, std::int32_t kind) const;
  // True when every open peer in [first, last) has received a `kind` since the mark.
  bool AllHave(std::int32_t kind, std::size_t first = 0,
               std::size_t last = static_cast<std::size_t>(-1)) const;
  std::size_t OpenCount() const;

  // The ballot message for `name` in one send call; false if it did not go whole.
  bool SendBallot(std::size_t i, std::u16string_view name);
  // Sends `bytes`, waiting up to `wait` for buffer space; returns the count sent.
  std::size_t SendRaw(std::size_t i, const std::vector<std::uint8_t>& bytes,
                      Clock::duration wait = std::chrono::seconds(2));
  // Stops reading peer i: its receive buffer fills and the server's sends stall.
  void StopReading(std::size_t i);
  // Closes peer i; with `reset` the server's next send fails at once.
  void Close(std::size_t i, bool reset = false);

 private:
  // (Re)opens the connection of peers_[slot].
  bool OpenOne(std::size_t slot);
  void ReadPeer(std::size_t i);
  void Drop(std::size_t i, bool byServer);

  std::string address_;
  std::uint16_t port_;
  load_sockets::Readiness readiness_;
  std::deque<Peer> peers_;  // stable addresses as it grows
  Observer observer_;
  std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(65536);  // one receive
};
