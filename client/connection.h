// The client's one connection to a server.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "socket_ops.h"

// A TCP socket bound to this host's address on the route to the server
// (port 0) and connected to address:port within about 21 s, with keep-alive
// probes on and sent data allowed to stay unacknowledged 25 s; nullptr when
// the address is missing, the port is 0, or any step fails.
SocketPtr ConnectToServer(const std::string& address, std::uint16_t port);

// The port edit's text as a port: the low 16 bits of an unsigned decimal
// number; empty when the text is not a number.
std::optional<std::uint16_t> ParsePort(std::string_view text);

// A connection shared by the window and the receive thread started for it.
// The thread owns it; the window keeps it only while it is the open one.
struct Connection {
  Connection(SocketPtr s, std::uint64_t g) : socket(std::move(s)), generation(g) {}

  // Disconnect: wakes the receive thread, which then drops what it has not
  // shown yet. The descriptor closes with the last owner.
  void Close() {
    closed = true;
    socket->Shutdown();
  }

  const SocketPtr socket;
  // Which connection of the window this is; a newer one has a higher number.
  const std::uint64_t generation;
  std::atomic<bool> closed{false};
};
