// The server's side of the network: the listening socket, the accept thread,
// the list of connected clients under the client list lock, and the
// once-a-second keep-alive pass that drops clients that have gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "ballot_framer.h"
#include "fair_mutex.h"
#include "socket_ops.h"
#include "thread.h"

class CDialogEx;

// One connected client. Shared between the list and a round's snapshot, so a
// record removed from the list stays valid for a reader still holding it;
// its socket closes with the last owner.
struct ClientNode {
  SocketPtr socket;
  sockets::Peer peer;  // as reported by accept; kept for information
  // Used by the round only: ballots framed per connection, one counted per
  // round. `voted` is written by the receive thread and read by the window
  // (the organiser's question of who has voted).
  BallotFramer framer;
  std::atomic<bool> voted{false};
};
using ClientList = std::list<std::shared_ptr<ClientNode>>;

// Registry state. The list and every complete send sequence to all clients
// are guarded by g_clientListLock (never taken twice by one thread, never held
// while waiting for the UI thread; served in the order asked, so the UI
// thread waits for at most the holders before it). The count is also read
// without the lock.
extern std::atomic<sockets::SocketFd> g_listenSocket;  // kNoSocket: none
extern ClientList g_clients;                           // oldest first
extern std::atomic<std::uint32_t> g_clientCount;
extern FairMutex g_clientListLock;
extern WorkerThread g_acceptThread;

// Bound to HostAddressString() port 8888, backlog 100; kNoSocket on failure.
sockets::SocketFd OpenListener();
// Closes the listening socket if there is one (also the process-exit clean-up).
void CloseListener();

// Accept thread procedure; `param` is the main window.
unsigned AcceptThreadProc(void* param);
// Stops the accept thread (wakes a blocking accept and any pause), joins it.
void StopAcceptThread();

// Sends MSG_KEEPALIVE to every client, drops those whose send fails, and shows
// the count left in the online-count line of `mainWnd`.
void KeepAlivePass(CDialogEx& mainWnd);

// The list as it is now, in list order (taken under the lock).
std::vector<std::shared_ptr<ClientNode>> SnapshotClients();

// Unlinks every record (at shutdown, once the threads have stopped).
void ReleaseAllClients();
