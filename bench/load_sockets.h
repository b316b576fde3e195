// What LoadClients needs of the system beyond the layer's socket calls, one
// implementation per platform: on Linux non-blocking connects and one epoll
// set, so that a thousand connections cost one wait; on Windows blocking
// connects with a time limit and the layer's WaitReadable (at most 1024
// sockets).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "socket_ops.h"

namespace load_sockets {

// Soft limit on open descriptors up to the hard limit. False if `connections`
// still would not fit.
bool RaiseDescriptorLimit(std::size_t connections);

// A connection to address:port with the layer's buffer sizes, set before
// connecting so that the window fits them. It may still be connecting (Linux):
// a refusal then shows as a failed receive, ReceiveRefused(). kNoSocket on
// failure; `refused` tells whether nobody listened.
sockets::SocketFd Open(const std::string& address, std::uint16_t port, bool* refused);

// After a receive returned -1: the connection was refused (still connecting).
bool ReceiveRefused();

// Waits until the send buffer of `fd` has room, at most `ms`.
void WaitWritable(sockets::SocketFd fd, int ms);

// Closes so that the server's next send fails at once (SO_LINGER 0).
void CloseWithReset(sockets::SocketFd fd);

// The connections being read, each with a slot number of the caller's.
class Readiness {
 public:
  Readiness();
  ~Readiness();
  Readiness(const Readiness&) = delete;
  Readiness& operator=(const Readiness&) = delete;

  bool Add(sockets::SocketFd fd, std::size_t slot);
  void Remove(sockets::SocketFd fd);
  // The slots that have input or an ended connection, waiting at most `ms`
  // for the first; false if the wait failed.
  bool Wait(int ms, std::vector<std::size_t>& slots);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace load_sockets
