// Every socket call wrapped once. Sends never raise SIGPIPE.
//
// Platform differences callers may notice:
// - A SocketFd is a descriptor on POSIX and a SOCKET handle on Windows; test
//   it against kNoSocket, never for being negative.
// - Bind on POSIX lets a restarted server take its port while old connections
//   linger (SO_REUSEADDR); on Windows that option would let another program
//   take a port we listen on, so the port is held exclusively
//   (SO_EXCLUSIVEADDRUSE), which also allows the restart.
// - On Windows, ShutdownBoth does not wake a thread blocked in recv or a
//   wait (nor does it under Wine); a worker waits in WaitReadable, which a
//   stop request wakes on both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sockets {

#ifdef _WIN32
using SocketFd = std::uintptr_t;  // SOCKET
inline constexpr SocketFd kNoSocket = ~SocketFd{0};
#else
using SocketFd = int;
inline constexpr SocketFd kNoSocket = -1;
#endif

// The far end of an accepted connection, in host byte order.
struct Peer {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

inline constexpr int kSocketBufferBytes = 10000;

SocketFd CreateTcp();  // IPv4 stream socket, not inherited; kNoSocket on failure
bool Bind(SocketFd fd, const std::string& address, std::uint16_t port);
bool Listen(SocketFd fd, int backlog);
SocketFd Accept(SocketFd fd, Peer* peer);  // kNoSocket on failure; retried on EINTR
bool Connect(SocketFd fd, const std::string& address, std::uint16_t port);
// A blocking connect that gives up after `ms` milliseconds; the socket's send
// time-out is as before afterwards.
bool Connect(SocketFd fd, const std::string& address, std::uint16_t port, unsigned ms);
// The local address the system would send from to reach `address` (asked
// with a connected datagram socket, which sends nothing); empty when there is
// no route.
std::optional<std::string> RouteSourceAddress(const std::string& address, std::uint16_t port);
// One send call (no SIGPIPE). `dontWait`: queue only what the buffer has room
// for, failing at once when it has none. Returns the count sent or -1.
std::ptrdiff_t Send(SocketFd fd, const void* data, std::size_t length, bool dontWait = false);
// Sends all bytes (several calls if needed); false on any failure or time-out.
bool SendAll(SocketFd fd, const void* data, std::size_t length);
std::ptrdiff_t Recv(SocketFd fd, void* data, std::size_t length, bool dontWait = false);
// After a Send or Recv of this thread returned -1: it failed only because it
// would have had to wait.
bool WouldBlock();
// Sets SO_RCVBUF and then SO_SNDBUF to kSocketBufferBytes; false as soon as
// one fails.
bool SetBufferSizes(SocketFd fd);
// Gives up a blocking send after `ms` milliseconds.
bool SetSendTimeout(SocketFd fd, unsigned ms);
// The connection fails once sent data stays unacknowledged for `ms` ms.
bool SetUserTimeout(SocketFd fd, unsigned ms);
// Retransmissions of unacknowledged data back off to at most `ms` apart
// (from 1000 ms), so a link back after a long stall is retried soon rather
// than up to twice the stall later. Linux 6.15 on; false where the system has
// no such limit (older kernels, Windows).
bool SetRetransmitCeiling(SocketFd fd, unsigned ms);
// Every send leaves at once, not held back behind unacknowledged data
// (Nagle's algorithm off).
bool SetNoDelay(SocketFd fd);
// Keep-alive probes after `idleS` seconds without traffic, every `intervalS`
// seconds; the connection fails after `count` unanswered probes.
bool SetKeepAlive(SocketFd fd, int idleS, int intervalS, int count);
void ShutdownBoth(SocketFd fd);  // wakes threads blocked on fd (POSIX only)
void Close(SocketFd fd);

enum class WaitResult { Ready, TimedOut, Stopped, Failed };
// Waits until one of `fds` has input or its connection has ended, the calling
// worker thread is asked to stop (WorkerThread::RequestStop), or `timeoutMs`
// passes (-1: no limit). `ready` gets one entry per socket, true for those
// ready (none unless Ready). At most 1024 sockets.
WaitResult WaitReadable(std::span<const SocketFd> fds, std::vector<bool>& ready, int timeoutMs);
// The same for room to send: `ready` marks the sockets that have buffer
// space now or whose connection has failed (a send then fails at once).
WaitResult WaitWritable(std::span<const SocketFd> fds, std::vector<bool>& ready, int timeoutMs);

}  // namespace sockets

// A connected socket shared by its users: Shutdown() wakes them, the last
// owner closes the descriptor, so no thread uses a closed (and maybe reused)
// descriptor number.
class Socket {
 public:
  explicit Socket(sockets::SocketFd fd) : fd_(fd) {}
  ~Socket();
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  sockets::SocketFd Fd() const { return fd_; }
  void Shutdown();

 private:
  sockets::SocketFd fd_;
};
using SocketPtr = std::shared_ptr<Socket>;
