// A voting round: its start, the round state shared by the threads, and the
// receive thread that reads ballots until the round has ended.
#pragma once

#include <atomic>
#include <cstdint>

#include "afxdefs.h"
#include "thread.h"

class CTesselServerDlg;

// One matched ballot: the row (0 = top) of the item it named.
struct VoteRecord {
  std::int32_t itemIndex = 0;
};

// Round state. The receive thread writes its vote records and counts before it
// clears the flag (release); timer 1 reads the records only after it has seen
// the flag at 0 (acquire). Round start sets the flag under the client list
// lock, where the accept thread tests it.
extern std::atomic<std::uint32_t> g_votingFlag;
extern std::atomic<std::uint32_t> g_votesReceived;
extern WorkerThread g_receiveThread;
// The organiser's early end, asked of the receive thread, which alone ends a
// round: whoever comes first, a round ends once and its results go out once.
extern std::atomic<bool> g_endRoundRequested;

// Timer 1 of the main window: the round monitor.
inline constexpr UINT_PTR kRoundMonitorTimer = 1;

// A round's clients must fit the readiness wait.
inline constexpr std::uint32_t kMaxClients = 1024;
// The accept thread lists no more than this, so that no host, however many
// connections it opens, can make a round start with too many and end the server.
inline constexpr std::uint32_t kMaxListedClients = kMaxClients - 1;

// Button 1010: starts a round.
void StartRound(CTesselServerDlg& dlg);

// Who among the listed voters has voted in the open round, and who not yet.
struct RoundProgress {
  std::uint32_t voted = 0;
  std::uint32_t waiting = 0;
};
RoundProgress CurrentRoundProgress();

// The organiser ends the open round now (UI thread): the receive thread ends
// it as if the last listed voter had just voted, and timer 1 publishes it as
// any round. False when no round is open (it has ended by itself).
bool EndRoundNow();

// Receive thread procedure; `param` is the main window.
unsigned ReceiveThreadProc(void* param);

// Clears the voting flag and votes received.
void ResetRoundState();
