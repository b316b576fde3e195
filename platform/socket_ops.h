// Every socket call wrapped once. Sends never raise SIGPIPE.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace sockets {

int CreateTcp();  // IPv4 stream socket, close-on-exec; -1 on failure
bool Bind(int fd, const std::string& address, std::uint16_t port);
bool Listen(int fd, int backlog);
int Accept(int fd, sockaddr_in* peer);  // -1 on failure; retried on EINTR
bool Connect(int fd, const std::string& address, std::uint16_t port);
// A blocking connect that gives up after `ms` milliseconds; the socket's send
// time-out is as before afterwards.
bool Connect(int fd, const std::string& address, std::uint16_t port, unsigned ms);
// The local address the kernel would send from to reach `address` (asked
// with a connected datagram socket, which sends nothing); empty when there is
// no route.
std::optional<std::string> RouteSourceAddress(const std::string& address, std::uint16_t port);
// One send call (no SIGPIPE). `dontWait`: fail at once instead of waiting for
// buffer space. Returns the count sent or -1.
ssize_t Send(int fd, const void* data, std::size_t length, bool dontWait = false);
// Sends all bytes (several calls if needed); false on any failure or time-out.
bool SendAll(int fd, const void* data, std::size_t length);
ssize_t Recv(int fd, void* data, std::size_t length, bool dontWait = false);
// Gives up a blocking send after `ms` milliseconds.
bool SetSendTimeout(int fd, unsigned ms);
// The connection fails once sent data stays unacknowledged for `ms` ms.
bool SetUserTimeout(int fd, unsigned ms);
// Keep-alive probes after `idleS` seconds without traffic, every `intervalS`
// seconds; the connection fails after `count` unanswered probes.
bool SetKeepAlive(int fd, int idleS, int intervalS, int count);
void ShutdownBoth(int fd);  // wakes threads blocked on fd
void Close(int fd);

}  // namespace sockets

// A connected socket shared by its users: Shutdown() wakes them, the last
// owner closes the descriptor, so no thread uses a closed (and maybe reused)
// descriptor number.
class Socket {
 public:
  explicit Socket(int fd) : fd_(fd) {}
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  int Fd() const { return fd_; }
  void Shutdown();

 private:
  int fd_;
};
using SocketPtr = std::shared_ptr<Socket>;
