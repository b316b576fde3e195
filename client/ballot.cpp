#include "ballot.h"

#include <new>
#include <vector>

#include "wire.h"

bool SendBallot(const SocketPtr& socket, std::u16string_view name) {
  std::vector<std::uint8_t> ballot;
  try {
    ballot = BuildBallot(name);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Whole: on Windows the receive thread's wait makes the socket
  // non-blocking meanwhile, where one send may take only part of it.
  if (socket) sockets::SendAll(socket->Fd(), ballot.data(), ballot.size());
  return true;
}
