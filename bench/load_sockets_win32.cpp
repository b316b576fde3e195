#include <winsock2.h>

#include <algorithm>

#include "load_sockets.h"

namespace load_sockets {

// Sockets are handles, bounded by memory; a wait takes at most 1024.
bool RaiseDescriptorLimit(std::size_t connections) { return connections <= 2048; }

sockets::SocketFd Open(const std::string& address, std::uint16_t port, bool* refused) {
  *refused = false;
  const sockets::SocketFd fd = sockets::CreateTcp();
  if (fd == sockets::kNoSocket) return fd;
  sockets::SetBufferSizes(fd);
  // A blocking send takes all its bytes or fails: never for longer than this.
  sockets::SetSendTimeout(fd, 10'000);
  // Winsock's non-blocking connect reports a refusal to no readiness wait
  // of the layer: connect blocking, for as long as a loopback or LAN
  // handshake can take.
  if (!sockets::Connect(fd, address, port, 5000)) {
    // The outcome of a connect waited for in select() is the socket's
    // error, not the thread's last one.
    int error = 0;
    int length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
    *refused = error == WSAECONNREFUSED;
    sockets::Close(fd);
    return sockets::kNoSocket;
  }
  return fd;
}

bool ReceiveRefused() { return ::WSAGetLastError() == WSAECONNREFUSED; }

void WaitWritable(sockets::SocketFd fd, int ms) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::select(0, nullptr, &set, nullptr, &tv);
}

void CloseWithReset(sockets::SocketFd fd) {
  const linger abort{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
  sockets::Close(fd);
}

struct Readiness::State {
  std::vector<sockets::SocketFd> fds;
  std::vector<std::size_t> slots;
  std::vector<bool> ready;
};

Readiness::Readiness() : state_(std::make_unique<State>()) {}

Readiness::~Readiness() = default;

bool Readiness::Add(sockets::SocketFd fd, std::size_t slot) {
  state_->fds.push_back(fd);
  state_->slots.push_back(slot);
  return true;
}

void Readiness::Remove(sockets::SocketFd fd) {
  const auto it = std::find(state_->fds.begin(), state_->fds.end(), fd);
  if (it == state_->fds.end()) return;
  state_->slots.erase(state_->slots.begin() + (it - state_->fds.begin()));
  state_->fds.erase(it);
}

bool Readiness::Wait(int ms, std::vector<std::size_t>& slots) {
  slots.clear();
  const auto result = sockets::WaitReadable(state_->fds, state_->ready, ms);
  if (result == sockets::WaitResult::TimedOut) return true;
  if (result != sockets::WaitResult::Ready) return false;
  for (std::size_t i = 0; i < state_->fds.size(); ++i) {
    if (state_->ready[i]) slots.push_back(state_->slots[i]);
  }
  return true;
}

}  // namespace load_sockets
