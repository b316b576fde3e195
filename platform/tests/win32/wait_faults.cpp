// The executable's import of WSAEventSelect, which the layer's waits tie
// their sockets with, points here: tying a socket of the failing peer port
// fails. Everything else goes on to Winsock's own.
#include <atomic>

#include "import_patch.h"
#include "socket_test_ops.h"
#include "windows_sdk.h"

namespace {

using EventSelect = int(WSAAPI*)(SOCKET, WSAEVENT, long);
EventSelect gSystemEventSelect = nullptr;
std::atomic<std::uint16_t> gFailingPeerPort{0};

int WSAAPI FailingEventSelect(SOCKET fd, WSAEVENT event, long events) {
  const std::uint16_t port = gFailingPeerPort.load();
  sockaddr_in peer{};
  int length = sizeof peer;
  if (port != 0 && events != 0 &&
      ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
      peer.sin_family == AF_INET && ::ntohs(peer.sin_port) == port) {
    ::WSASetLastError(WSAENETDOWN);
    return SOCKET_ERROR;
  }
  return gSystemEventSelect(fd, event, events);
}

}  // namespace

bool sockets::FailWaitsOnPeerPort(std::uint16_t port) {
  static const bool patched = [] {
    gSystemEventSelect = reinterpret_cast<EventSelect>(PatchImport(
        "ws2_32.dll", "WSAEventSelect", reinterpret_cast<ImportedFunction>(&FailingEventSelect)));
    return gSystemEventSelect != nullptr;
  }();
  if (patched) gFailingPeerPort = port;
  return patched;
}
