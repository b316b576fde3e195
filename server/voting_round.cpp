#include "voting_round.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "app.h"
#include "broadcast.h"
#include "client_registry.h"
#include "item_list.h"
#include "message_box.h"
#include "server_dlg.h"
#include "server_templates.h"
#include "socket_ops.h"
#include "vote_progress.h"
#include "wait_cursor.h"
#include "wire.h"

std::atomic<std::uint32_t> g_votingFlag{0};
std::atomic<std::uint32_t> g_votesReceived{0};
WorkerThread g_receiveThread;
std::atomic<bool> g_endRoundRequested{false};

namespace {

constexpr unsigned kHeaderToPayloadMs = 500;
constexpr unsigned kBeforeStartSignalMs = 200;
constexpr UINT kRoundMonitorMs = 200;
// Bounds the discard of stale input, so that a flooding client cannot keep
// round start (which holds the lock) busy.
constexpr int kMaxDiscardReads = 16;

// Whatever a client sent since the last round is no ballot of this one.
void DiscardStaleInput(ClientNode& client) {
  std::uint8_t scratch[kMaxBallotBytes];
  for (int i = 0; i < kMaxDiscardReads; ++i) {
    if (sockets::Recv(client.socket->Fd(), scratch, sizeof scratch, true) <= 0) break;
  }
  client.framer.Reset();
  client.voted.store(false);
}

// The thread was asked to stop: by the organiser's early end, which ends the
// round here, after every record this thread wrote; or by the window's close,
// which publishes nothing.
unsigned Stopped() {
  if (g_endRoundRequested.load(std::memory_order_acquire)) ResetRoundState();
  return 0;
}

// The round-end rule: the round ends once every client still listed has
// voted in this round, or none is left (newcomers are refused while it is
// open, so no further ballot can come). Without departures that is where
// counting ballots up to the client count ends it; a voter who is still
// connected is never cut off because someone else has left. `listed` is a
// snapshot of the list. True when the round has ended.
bool RoundOver(const std::vector<std::shared_ptr<ClientNode>>& listed) {
  // `voted` is written only by this thread while the round is open.
  if (!std::all_of(listed.begin(), listed.end(),
                   [](const auto& client) { return client->voted.load(); })) {
    return false;
  }
  ResetRoundState();  // after the records and counts
  return true;
}

// One framed ballot of `client`. True when the round has ended.
bool ProcessBallot(CTesselServerDlg& dlg, ClientNode& client, const std::u16string& ballot,
                   const std::vector<std::u16string>& items) {
  if (items.empty()) return false;
  const auto match = std::find(items.begin(), items.end(), ballot);
  // One ballot per connection and round; who voted is kept nowhere else.
  if (match != items.end() && !client.voted.load()) {
    dlg.VoteRecords().push_back({static_cast<std::int32_t>(match - items.begin())});
    client.voted.store(true);
    g_votesReceived.fetch_add(1, std::memory_order_relaxed);
  }
  return RoundOver(SnapshotClients());
}

}  // namespace

void StartRound(CTesselServerDlg& dlg) {
  if (g_clientCount.load(std::memory_order_acquire) == 0) {
    AfxMessageBox(u"没有客户端用户在线,不能进行投票!");
    return;
  }
  if (dlg.GetListCtrl(IDC_ITEM_LIST).GetItemCount() == 0) {
    AfxMessageBox(u"没有需要投票的项目,不能进行投票!");
    return;
  }
  const CWaitCursor busy;  // the list and the start signal: about 0.7 s
  const ItemListMessage list = BuildItemListMessage(dlg);
  static const auto kVoteStart = EncodeKind(MSG_VOTE_START);
  // Per connection: the list, then the start signal 200 ms after its payload.
  std::vector<BroadcastStep> steps = list.Steps();
  steps.back().pauseAfterMs = kBeforeStartSignalMs;
  steps.push_back({kVoteStart, 0});
  const std::size_t startStep = steps.size() - 1;

  g_receiveThread.Join();  // the last round's thread has ended: the framers are ours again
  g_endRoundRequested.store(false);  // one that came as the last round ended by itself
  {
    std::lock_guard lock(g_clientListLock);
    // Every listed record starts the round unvoted, a client that gets no
    // start signal (no room for it) included.
    for (const auto& client : g_clients) DiscardStaleInput(*client);
    SendToAll(g_clients, steps, kHeaderToPayloadMs,
              [startStep](ClientNode& client, std::size_t step) {
                // Whatever came before this voter's start signal is no ballot of the round.
                if (step == startStep) DiscardStaleInput(client);
              });
    g_votingFlag.store(1, std::memory_order_release);
  }

  // The monitor writes the same text within its first tick; written here, before
  // the buttons go grey and the keyboard moves on, a screen reader tells it
  // ahead of the control it moves to instead of after it.
  dlg.SetDlgItemText(IDC_STATUS, u"投票进行中..");
  dlg.EnableDlgItem(IDC_ADD_ITEM, FALSE);
  dlg.EnableDlgItem(IDC_DELETE_ITEM, FALSE);
  dlg.EnableDlgItem(IDC_START_VOTE, FALSE);
  dlg.SetDlgItemToolTip(IDC_STATUS, u"右键单击列表可结束本轮投票");
  ClearVoteProgress(dlg);

  if (!g_receiveThread.Start(&ReceiveThreadProc, &dlg)) {
    AfxMessageBox(u"初始化程序失败!");
    AfxExitProcess(0);
  }
  dlg.SetTimer(kRoundMonitorTimer, kRoundMonitorMs);
}

namespace {

// Reads ballots until the round has ended. Returns the thread's result.
unsigned ReceiveBallots(CTesselServerDlg& dlg) {
  // The rows cannot change while the round is open: the item buttons are disabled.
  const std::vector<std::u16string> items = ReadItemRows(dlg);
  std::vector<std::uint8_t> buffer(kMaxBallotBytes);

  for (;;) {
    if (StopRequested()) return Stopped();
    std::vector<sockets::SocketFd> readiness;
    readiness.reserve(kMaxClients);
    // Shared records: one removed meanwhile stays open and readable for this pass.
    const std::vector<std::shared_ptr<ClientNode>> snapshot = SnapshotClients();
    if (snapshot.size() >= kMaxClients) {
      AfxMessageBox(u"客户端用户超过最大容量!");
      AfxExitProcess(0);
    }
    // Timer 0 may drop a client at any time. Dropped before the snapshot, it
    // is judged here; dropped later, its socket in this wait is shut down by
    // the pass that dropped it, which wakes the wait. So the wait needs no
    // time limit.
    if (RoundOver(snapshot)) return 0;
    for (const auto& client : snapshot) {
      readiness.push_back(client->socket->Fd());
    }
    const std::size_t polled = readiness.size();

    std::vector<bool> ready;
    if (sockets::WaitReadable(readiness, ready, -1) == sockets::WaitResult::Failed) {
      AfxMessageBox(u"发生未知错误,请重试!");
      if (StopRequested()) return Stopped();
      // Publish what was received rather than leave the round open for ever.
      ResetRoundState();
      return static_cast<unsigned>(-1);
    }
    for (std::size_t i = 0; i < polled; ++i) {
      // Ballots read after the organiser's end count in no round.
      if (StopRequested()) return Stopped();
      if (!ready[i]) continue;
      ClientNode& client = *snapshot[i];
      const std::ptrdiff_t received =
          sockets::Recv(client.socket->Fd(), buffer.data(), buffer.size(), true);
      if (received < 0 && sockets::WouldBlock()) continue;
      if (received <= 0) {
        // Gone. Shut down first, so that the pass surely drops it (a send to
        // a half-closed peer would succeed and keep it listed).
        client.socket->Shutdown();
        KeepAlivePass(dlg);
        if (RoundOver(SnapshotClients())) return 0;
        continue;
      }
      for (const std::u16string& ballot :
           client.framer.Feed(buffer.data(), static_cast<std::size_t>(received))) {
        if (ProcessBallot(dlg, client, ballot, items)) return 0;
      }
    }
  }
}

}  // namespace

unsigned ReceiveThreadProc(void* param) {
  try {
    return ReceiveBallots(*static_cast<CTesselServerDlg*>(param));
  } catch (const std::bad_alloc&) {
    AfxExitProcess(0);  // readiness set, buffer or vote record
  }
}

RoundProgress CurrentRoundProgress() {
  RoundProgress progress;
  for (const auto& client : SnapshotClients()) {
    ++(client->voted.load() ? progress.voted : progress.waiting);
  }
  return progress;
}

bool EndRoundNow() {
  if (g_votingFlag.load(std::memory_order_acquire) == 0) return false;
  g_endRoundRequested.store(true, std::memory_order_release);
  g_receiveThread.RequestStop();  // wakes its wait
  return true;
}

void ResetRoundState() {
  g_votesReceived.store(0, std::memory_order_relaxed);
  g_votingFlag.store(0, std::memory_order_release);  // publishes the records and counts
}
