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
  if (socket) sockets::Send(socket->Fd(), ballot.data(), ballot.size());
  return true;
}
