// A round waits on up to 1024 client sockets at once.
#define FD_SETSIZE 1025

#include "socket_ops.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <type_traits>
#include <unordered_map>

#include "thread_stop.h"
#include "windows_sdk.h"

static_assert(std::is_same_v<sockets::SocketFd, SOCKET>);

namespace sockets {
namespace {

// Documented IPPROTO_TCP options that this toolchain's headers lack.
constexpr int kTcpMaxRetransmitSeconds = 5;  // TCP_MAXRT
constexpr int kTcpKeepAliveCount = 16;       // TCP_KEEPCNT (Windows 10 1703 on)

constexpr std::size_t kMaxWait = 1024;

bool ToSockaddr(const std::string& address, std::uint16_t port, sockaddr_in* out) {
  std::memset(out, 0, sizeof *out);
  out->sin_family = AF_INET;
  out->sin_port = ::htons(port);
  return ::inet_pton(AF_INET, address.c_str(), &out->sin_addr) == 1;
}

bool SetBlocking(SocketFd fd, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  return ::ioctlsocket(fd, FIONBIO, &nonBlocking) == 0;
}

// select() on one socket without waiting: readable or writable now.
bool ReadyNow(SocketFd fd, bool write, int timeoutMs = 0) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(fd, &set);
  timeval tv{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
  return ::select(0, write ? nullptr : &set, write ? &set : nullptr, nullptr, &tv) == 1;
}

// Windows' shutdown() wakes no thread waiting on the socket (nor does it
// under Wine). The waits of WaitReadable are listed here, so ShutdownBoth can
// set their events; a socket shut down stays marked until it is closed, and
// counts as readable (its recv fails), as on POSIX.
struct Waits {
  std::mutex mutex;
  std::unordered_multimap<SocketFd, HANDLE> waiting;
  std::set<SocketFd> shutDown;
};

Waits& TheWaits() {
  static Waits* waits = new Waits;  // never destroyed: workers may outlive statics
  return *waits;
}

// One wait's hold on its sockets: every socket is tied to the wait's event
// (WSAEventSelect, which makes it non-blocking) and listed for ShutdownBoth;
// the destructor undoes both, so the socket is blocking again for sends.
class WaitRegistration {
 public:
  WaitRegistration(std::span<const SocketFd> fds, HANDLE event) : fds_(fds), event_(event) {
    Waits& waits = TheWaits();
    std::lock_guard lock(waits.mutex);
    for (const SocketFd fd : fds_) waits.waiting.emplace(fd, event_);
  }
  ~WaitRegistration() {
    for (std::size_t i = 0; i < selected_; ++i) {
      ::WSAEventSelect(fds_[i], nullptr, 0);
      SetBlocking(fds_[i], true);
    }
    Waits& waits = TheWaits();
    std::lock_guard lock(waits.mutex);
    for (const SocketFd fd : fds_) {
      auto [first, last] = waits.waiting.equal_range(fd);
      for (auto it = first; it != last; ++it) {
        if (it->second == event_) {
          waits.waiting.erase(it);
          break;
        }
      }
    }
  }
  WaitRegistration(const WaitRegistration&) = delete;
  WaitRegistration& operator=(const WaitRegistration&) = delete;

  bool Select() {
    for (; selected_ < fds_.size(); ++selected_) {
      if (::WSAEventSelect(fds_[selected_], event_, FD_READ | FD_ACCEPT | FD_CLOSE) != 0) {
        return false;
      }
    }
    return true;
  }

 private:
  std::span<const SocketFd> fds_;
  HANDLE event_;
  std::size_t selected_ = 0;
};

// Which of `fds` are readable now (or shut down here); -1 on failure.
int ReadableNow(std::span<const SocketFd> fds, std::vector<bool>& ready) {
  ready.assign(fds.size(), false);
  int count = 0;
  {
    Waits& waits = TheWaits();
    std::lock_guard lock(waits.mutex);
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (waits.shutDown.count(fds[i]) != 0) {
        ready[i] = true;
        ++count;
      }
    }
  }
  if (fds.empty()) return count;
  fd_set set;
  FD_ZERO(&set);
  for (const SocketFd fd : fds) FD_SET(fd, &set);
  timeval now{0, 0};
  if (::select(0, &set, nullptr, nullptr, &now) == SOCKET_ERROR) return -1;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (!ready[i] && FD_ISSET(fds[i], &set)) {
      ready[i] = true;
      ++count;
    }
  }
  return count;
}

}  // namespace

SocketFd CreateTcp() {
  const SOCKET fd = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (fd != INVALID_SOCKET)
    ::SetHandleInformation(reinterpret_cast<HANDLE>(fd), HANDLE_FLAG_INHERIT, 0);
  return fd;
}

bool Bind(SocketFd fd, const std::string& address, std::uint16_t port) {
  sockaddr_in addr;
  if (!ToSockaddr(address, port, &addr)) return false;
  // A restarted server must get its port while old connections linger;
  // Windows allows that by default. SO_REUSEADDR would let another program
  // bind the same port beside ours: the port is held exclusively instead.
  const BOOL on = TRUE;
  ::setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool Listen(SocketFd fd, int backlog) { return ::listen(fd, backlog) == 0; }

SocketFd Accept(SocketFd fd, Peer* peer) {
  // A blocking accept would not wake for a stop request: wait for a caller
  // first, beside the stop event. The wait also ends for a listener shut
  // down by the stop, with nobody calling, and Winsock's shutdown does not
  // wake an accept: the accept itself does not block, or the stop's join
  // (the window's close) waited for ever.
  std::vector<bool> ready;
  if (WaitReadable({&fd, 1}, ready, -1) != WaitResult::Ready) {
    ::WSASetLastError(WSAEINTR);
    return kNoSocket;
  }
  sockaddr_in from{};
  int length = sizeof from;
  if (!SetBlocking(fd, false)) return kNoSocket;
  const SOCKET client = ::accept(fd, reinterpret_cast<sockaddr*>(&from), &length);
  const int error = ::WSAGetLastError();
  SetBlocking(fd, true);
  if (client == INVALID_SOCKET) {
    ::WSASetLastError(error);
    return kNoSocket;
  }
  // An accepted socket takes the listener's mode: it sends blocking.
  if (!SetBlocking(client, true)) {
    ::closesocket(client);
    return kNoSocket;
  }
  ::SetHandleInformation(reinterpret_cast<HANDLE>(client), HANDLE_FLAG_INHERIT, 0);
  *peer = {::ntohl(from.sin_addr.s_addr), ::ntohs(from.sin_port)};
  return client;
}

bool Connect(SocketFd fd, const std::string& address, std::uint16_t port) {
  sockaddr_in addr;
  if (!ToSockaddr(address, port, &addr)) return false;
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

bool Connect(SocketFd fd, const std::string& address, std::uint16_t port, unsigned ms) {
  // Winsock bounds a blocking connect by its own retries only (about 21 s on
  // Windows, the system's SYN retries under Wine): connect without blocking
  // and wait for the outcome at most `ms`.
  sockaddr_in addr;
  if (!ToSockaddr(address, port, &addr) || !SetBlocking(fd, false)) return false;
  bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK) {
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(fd, &writable);
    FD_SET(fd, &failed);
    timeval tv{static_cast<long>(ms / 1000), static_cast<long>((ms % 1000) * 1000)};
    connected = ::select(0, nullptr, &writable, &failed, &tv) == 1 && FD_ISSET(fd, &writable);
  }
  return SetBlocking(fd, true) && connected;
}

std::optional<std::string> RouteSourceAddress(const std::string& address, std::uint16_t port) {
  sockaddr_in remote;
  if (!ToSockaddr(address, port, &remote)) return std::nullopt;
  const SOCKET fd = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (fd == INVALID_SOCKET) return std::nullopt;
  sockaddr_in local{};
  int length = sizeof local;
  const bool found =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
      local.sin_family == AF_INET && local.sin_addr.s_addr != ::htonl(INADDR_ANY);
  ::closesocket(fd);
  if (!found) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &local.sin_addr, text, sizeof text) == nullptr) return std::nullopt;
  return std::string(text);
}

std::ptrdiff_t Send(SocketFd fd, const void* data, std::size_t length, bool dontWait) {
  // Winsock has no MSG_DONTWAIT: a socket without buffer space is not writable.
  if (dontWait && !ReadyNow(fd, true)) {
    ::WSASetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  // A blocking send of more than there is room for would wait for the rest:
  // non-blocking for this call, so that it queues what fits. (A socket tied
  // to a round's wait is non-blocking anyway and refuses the change back.)
  const bool unblocked = dontWait && SetBlocking(fd, false);
  const int n = ::send(fd, static_cast<const char*>(data),
                       static_cast<int>(std::min<std::size_t>(length, INT_MAX)), 0);
  const int error = ::WSAGetLastError();
  if (unblocked) SetBlocking(fd, true);
  ::WSASetLastError(error);
  return n == SOCKET_ERROR ? -1 : n;
}

bool SendAll(SocketFd fd, const void* data, std::size_t length) {
  const auto* bytes = static_cast<const char*>(data);
  while (length > 0) {
    std::ptrdiff_t n = Send(fd, bytes, length);
    if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) {
      // The socket is non-blocking while a worker waits on it: wait for room
      // here, as long as the send time limit allows.
      DWORD limitMs = 0;
      int size = sizeof limitMs;
      ::getsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<char*>(&limitMs), &size);
      if (ReadyNow(fd, true, limitMs == 0 ? 3000 : static_cast<int>(limitMs))) continue;
      return false;
    }
    if (n <= 0) return false;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
  return true;
}

std::ptrdiff_t Recv(SocketFd fd, void* data, std::size_t length, bool dontWait) {
  if (dontWait && !ReadyNow(fd, false)) {
    ::WSASetLastError(WSAEWOULDBLOCK);
    return -1;
  }
  const int n = ::recv(fd, static_cast<char*>(data),
                       static_cast<int>(std::min<std::size_t>(length, INT_MAX)), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

bool WouldBlock() { return ::WSAGetLastError() == WSAEWOULDBLOCK; }

bool SetBufferSizes(SocketFd fd) {
  const int size = kSocketBufferBytes;
  return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size),
                      sizeof size) == 0 &&
         ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size),
                      sizeof size) == 0;
}

bool SetSendTimeout(SocketFd fd, unsigned ms) {
  const DWORD limit = ms;
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                      sizeof limit) == 0;
}

bool SetUserTimeout(SocketFd fd, unsigned ms) {
  // TCP_MAXRT counts whole seconds of retransmission. Wine refuses it
  // (WSAENOPROTOOPT): there a vanished client goes only with the system's
  // own retransmission limit.
  const DWORD seconds = std::max(1u, (ms + 999) / 1000);
  return ::setsockopt(fd, IPPROTO_TCP, kTcpMaxRetransmitSeconds,
                      reinterpret_cast<const char*>(&seconds), sizeof seconds) == 0;
}

// Winsock has no option for it: retransmissions back off as the system
// decides, within TCP_MAXRT.
bool SetRetransmitCeiling(SocketFd, unsigned) { return false; }

bool SetNoDelay(SocketFd fd) {
  const BOOL on = TRUE;
  return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                      sizeof on) == 0;
}

bool SetKeepAlive(SocketFd fd, int idleS, int intervalS, int count) {
  tcp_keepalive values{};
  values.onoff = 1;
  values.keepalivetime = static_cast<ULONG>(idleS) * 1000;
  values.keepaliveinterval = static_cast<ULONG>(intervalS) * 1000;
  DWORD returned = 0;
  if (::WSAIoctl(fd, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr,
                 nullptr) != 0) {
    return false;
  }
  // Before Windows 10 1703 the count is fixed at 10 probes: best effort.
  const DWORD probes = static_cast<DWORD>(count);
  ::setsockopt(fd, IPPROTO_TCP, kTcpKeepAliveCount, reinterpret_cast<const char*>(&probes),
               sizeof probes);
  return true;
}

void ShutdownBoth(SocketFd fd) {
  if (fd == kNoSocket) return;
  ::shutdown(fd, SD_BOTH);
  Waits& waits = TheWaits();
  std::lock_guard lock(waits.mutex);
  waits.shutDown.insert(fd);
  auto [first, last] = waits.waiting.equal_range(fd);
  for (auto it = first; it != last; ++it) ::SetEvent(it->second);
}

void Close(SocketFd fd) {
  if (fd == kNoSocket) return;
  {
    Waits& waits = TheWaits();
    std::lock_guard lock(waits.mutex);
    waits.shutDown.erase(fd);  // the handle value may be reused from now on
  }
  ::closesocket(fd);
}

WaitResult WaitReadable(std::span<const SocketFd> fds, std::vector<bool>& ready, int timeoutMs) {
  ready.assign(fds.size(), false);
  if (fds.size() > kMaxWait) return WaitResult::Failed;
  const thread_detail::StopSignal* signal = thread_detail::CurrentStopSignal();
  const HANDLE stop = signal != nullptr ? reinterpret_cast<HANDLE>(signal->Native()) : nullptr;
  const HANDLE event = ::WSACreateEvent();
  if (event == WSA_INVALID_EVENT) return WaitResult::Failed;
  WaitResult result = WaitResult::Failed;
  {
    WaitRegistration registration(fds, event);
    const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
    if (registration.Select()) {
      for (;;) {
        if (stop != nullptr && ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
          result = WaitResult::Stopped;
          break;
        }
        // Input that came before the event was tied is seen here, not signalled.
        const int readable = ReadableNow(fds, ready);
        if (readable != 0) {
          result = readable > 0 ? WaitResult::Ready : WaitResult::Failed;
          break;
        }
        DWORD waitMs = INFINITE;
        if (timeoutMs >= 0) {
          const ULONGLONG now = ::GetTickCount64();
          if (now >= deadline) {
            result = WaitResult::TimedOut;
            break;
          }
          waitMs = static_cast<DWORD>(deadline - now);
        }
        const HANDLE handles[] = {event, stop};
        const DWORD woken =
            ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, handles, FALSE, waitMs);
        if (woken == WAIT_FAILED) break;
        ::WSAResetEvent(event);
      }
    }
  }
  ::WSACloseEvent(event);
  return result;
}

WaitResult WaitWritable(std::span<const SocketFd> fds, std::vector<bool>& ready, int timeoutMs) {
  ready.assign(fds.size(), false);
  if (fds.size() > kMaxWait) return WaitResult::Failed;
  const thread_detail::StopSignal* signal = thread_detail::CurrentStopSignal();
  const HANDLE stop = signal != nullptr ? reinterpret_cast<HANDLE>(signal->Native()) : nullptr;
  // FD_WRITE is signalled only after a send has failed for want of room, and
  // the sockets may be tied to a round's wait: select in short slices, with
  // the stop request looked at between them.
  constexpr int kSliceMs = 20;
  const ULONGLONG deadline = ::GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMs, 0));
  for (;;) {
    if (stop != nullptr && ::WaitForSingleObject(stop, 0) == WAIT_OBJECT_0) {
      return WaitResult::Stopped;
    }
    int sliceMs = kSliceMs;
    if (timeoutMs >= 0) {
      const ULONGLONG now = ::GetTickCount64();
      if (now >= deadline) return WaitResult::TimedOut;
      sliceMs = static_cast<int>(std::min<ULONGLONG>(deadline - now, kSliceMs));
    }
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const SocketFd fd : fds) {
      FD_SET(fd, &writable);
      FD_SET(fd, &failed);
    }
    timeval tv{0, sliceMs * 1000};
    const int n = ::select(0, nullptr, &writable, &failed, &tv);
    if (n == SOCKET_ERROR) return WaitResult::Failed;
    if (n == 0) continue;
    for (std::size_t i = 0; i < fds.size(); ++i) {
      ready[i] = FD_ISSET(fds[i], &writable) || FD_ISSET(fds[i], &failed);
    }
    return WaitResult::Ready;
  }
}

}  // namespace sockets

Socket::~Socket() { sockets::Close(fd_); }

void Socket::Shutdown() { sockets::ShutdownBoth(fd_); }
