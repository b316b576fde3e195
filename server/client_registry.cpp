#include "client_registry.h"

#include <cstdio>
#include <mutex>
#include <new>
#include <string>

#include "app.h"
#include "dialog.h"
#include "host_address.h"
#include "item_list.h"
#include "message_box.h"
#include "server_templates.h"
#include "voting_round.h"
#include "wire.h"

std::atomic<sockets::SocketFd> g_listenSocket{sockets::kNoSocket};
ClientList g_clients;
std::atomic<std::uint32_t> g_clientCount{0};
FairMutex g_clientListLock;
WorkerThread g_acceptThread;

namespace {

constexpr int kListenBacklog = 100;
// A failed accept (out of descriptors, say) is retried after this pause.
constexpr unsigned kAcceptRetryMs = 100;
// A broadcast send to a client that stopped reading gives up after this.
constexpr unsigned kSendTimeLimitMs = 3000;
// A client whose machine dropped off the network sends no reset: once what
// was sent to it stays unacknowledged this long its connection fails, and the
// next keep-alive pass drops it. A live machine acknowledges however busy its
// program is. Retransmissions back off, doubling, so where they cannot be
// capped a link back from a 20 s stall is retried only up to about 40 s after
// it stalled: 40 s keeps such a voter and drops a vanished one after about
// 41 s (bench/link_faults.sh measured both).
constexpr unsigned kUnacknowledgedLimitMs = 40000;
// Where the system allows, a retry at least every 5 s after the first
// seconds: a link back from a stall, or losing packets, gets several chances
// within the limit above.
constexpr unsigned kRetransmitCeilingMs = 5000;

}  // namespace

sockets::SocketFd OpenListener() {
  const sockets::SocketFd fd = sockets::CreateTcp();
  if (fd == sockets::kNoSocket) return sockets::kNoSocket;
  const std::optional<std::string> address = HostAddressString();
  if (!address || !sockets::Bind(fd, *address, SERVER_PORT) ||
      !sockets::Listen(fd, kListenBacklog)) {
    sockets::Close(fd);
    return sockets::kNoSocket;
  }
  return fd;
}

void CloseListener() { sockets::Close(g_listenSocket.exchange(sockets::kNoSocket)); }

namespace {

// One accepted connection with its record; none when the accept failed.
// Throws std::bad_alloc.
std::shared_ptr<ClientNode> AcceptOne() {
  auto pending = std::make_shared<ClientNode>();
  const sockets::SocketFd fd = sockets::Accept(g_listenSocket.load(), &pending->peer);
  if (fd == sockets::kNoSocket) return nullptr;
  sockets::SetSendTimeout(fd, kSendTimeLimitMs);
  sockets::SetUserTimeout(fd, kUnacknowledgedLimitMs);
  sockets::SetRetransmitCeiling(fd, kRetransmitCeilingMs);
  // Each keep-alive leaves when written, so one that gets through
  // acknowledges what is still unacknowledged before it. The pause between
  // a header and its payload keeps them in segments of their own.
  sockets::SetNoDelay(fd);
  try {
    pending->socket = std::make_shared<Socket>(fd);
  } catch (const std::bad_alloc&) {
    sockets::Close(fd);
    throw;
  }
  return pending;
}

// Whether another connection waits to be accepted now.
bool ListenerReady() {
  const sockets::SocketFd listener = g_listenSocket.load();
  std::vector<bool> ready;
  return sockets::WaitReadable({&listener, 1}, ready, 0) == sockets::WaitResult::Ready;
}

// Lists the newcomers that may join; the others are closed with their
// records, unlisted. True when at least one was listed.
bool ListNewcomers(std::vector<std::shared_ptr<ClientNode>>& batch) {
  bool listed = false;
  std::lock_guard lock(g_clientListLock);
  for (auto& pending : batch) {
    // A round is open, or the list is full.
    if (g_votingFlag.load(std::memory_order_acquire) != 0 ||
        g_clientCount.load(std::memory_order_relaxed) >= kMaxListedClients) {
      continue;
    }
    g_clients.push_back(std::move(pending));
    g_clientCount.fetch_add(1, std::memory_order_release);
    listed = true;
  }
  batch.clear();
  return listed;
}

}  // namespace

unsigned AcceptThreadProc(void* param) {
  auto& mainWnd = *static_cast<CDialogEx*>(param);
  std::vector<std::shared_ptr<ClientNode>> batch;
  while (!StopRequested()) {
    try {
      // One blocking accept, then every connection already waiting: a class
      // that connects at once is listed together and served by one broadcast.
      std::shared_ptr<ClientNode> first = AcceptOne();
      if (first == nullptr) {
        // Nothing to list; wait a little so that a lasting failure never spins.
        if (!Sleep(kAcceptRetryMs)) return 0;
        continue;
      }
      batch.push_back(std::move(first));
      while (batch.size() < kMaxClients && !StopRequested() && ListenerReady()) {
        std::shared_ptr<ClientNode> next = AcceptOne();
        if (next == nullptr) break;  // retried at the next blocking accept
        batch.push_back(std::move(next));
      }
    } catch (const std::bad_alloc&) {
      break;
    }
    if (ListNewcomers(batch) && !BroadcastItemList(mainWnd)) return 0;
  }
  if (StopRequested()) return 0;
  AfxMessageBox(u"内存不足,请检测当前系统状态是否正常!");
  AfxExitProcess(0);
}

void StopAcceptThread() {
  g_acceptThread.Stop([] { sockets::ShutdownBoth(g_listenSocket.load()); });
}

void KeepAlivePass(CDialogEx& mainWnd) {
  static const auto kKeepAlive = EncodeKind(MSG_KEEPALIVE);
  std::uint32_t left = 0;
  {
    std::lock_guard lock(g_clientListLock);
    for (auto it = g_clients.begin(); it != g_clients.end();) {
      // Never waits for buffer space: a client that stopped reading fails here.
      // A partly queued message would break its stream, so it fails too.
      const std::ptrdiff_t sent =
          sockets::Send((*it)->socket->Fd(), kKeepAlive.data(), kKeepAlive.size(), true);
      if (sent == static_cast<std::ptrdiff_t>(kKeepAlive.size())) {
        ++it;
        continue;
      }
      (*it)->socket->Shutdown();  // wakes a round's wait on it
      it = g_clients.erase(it);
      g_clientCount.fetch_sub(1, std::memory_order_release);
    }
    left = g_clientCount.load(std::memory_order_relaxed);
  }

  char line[260];
  std::snprintf(line, sizeof line, "当前在线人数:%u", left);
  mainWnd.SetDlgItemTextA(IDC_ONLINE_COUNT, line);
}

std::vector<std::shared_ptr<ClientNode>> SnapshotClients() {
  std::lock_guard lock(g_clientListLock);
  return {g_clients.begin(), g_clients.end()};
}

void ReleaseAllClients() {
  std::lock_guard lock(g_clientListLock);
  g_clients.clear();
  g_clientCount.store(0, std::memory_order_release);
}
