#include "client_registry.h"

#include <sys/resource.h>

#include <cstdio>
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

std::atomic<int> g_listenSocket{-1};
ClientList g_clients;
std::atomic<std::uint32_t> g_clientCount{0};
std::mutex g_clientListLock;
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
// program is.
constexpr unsigned kUnacknowledgedLimitMs = 10000;

}  // namespace

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

int OpenListener() {
  const int fd = sockets::CreateTcp();
  if (fd < 0) return -1;
  const std::optional<std::string> address = HostAddressString();
  if (!address || !sockets::Bind(fd, *address, SERVER_PORT) ||
      !sockets::Listen(fd, kListenBacklog)) {
    sockets::Close(fd);
    return -1;
  }
  return fd;
}

void CloseListener() { sockets::Close(g_listenSocket.exchange(-1)); }

unsigned AcceptThreadProc(void* param) {
  auto& mainWnd = *static_cast<CDialogEx*>(param);
  while (!StopRequested()) {
    std::shared_ptr<ClientNode> pending;
    try {
      pending = std::make_shared<ClientNode>();
    } catch (const std::bad_alloc&) {
      break;
    }

    const int fd = sockets::Accept(g_listenSocket.load(), &pending->peer);
    if (fd < 0) {
      // Nothing to list; wait a little so that a lasting failure never spins.
      if (!Sleep(kAcceptRetryMs)) return 0;
      continue;
    }
    sockets::SetSendTimeout(fd, kSendTimeLimitMs);
    sockets::SetUserTimeout(fd, kUnacknowledgedLimitMs);
    try {
      pending->socket = std::make_shared<Socket>(fd);
    } catch (const std::bad_alloc&) {
      sockets::Close(fd);
      break;
    }

    {
      std::lock_guard lock(g_clientListLock);
      // A round is open, or the list is full: the newcomer is closed with
      // its record, unlisted.
      if (g_votingFlag.load(std::memory_order_acquire) != 0 ||
          g_clientCount.load(std::memory_order_relaxed) >= kMaxListedClients) {
        continue;
      }
      g_clients.push_back(std::move(pending));
      g_clientCount.fetch_add(1, std::memory_order_release);
    }

    if (!BroadcastItemList(mainWnd)) return 0;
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
      const ssize_t sent =
          sockets::Send((*it)->socket->Fd(), kKeepAlive.data(), kKeepAlive.size(), true);
      if (sent == static_cast<ssize_t>(kKeepAlive.size())) {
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
