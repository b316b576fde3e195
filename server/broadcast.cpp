#include "broadcast.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "socket_ops.h"
#include "thread.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// However steadily a client drains its buffer, one message gets no longer
// than a blocking send used to (the accepted sockets' send time limit).
constexpr milliseconds kMessageLimit{3000};
// A wait that failed is not retried at once.
constexpr unsigned kFailedWaitRetryMs = 10;

struct Progress {
  ClientNode* client = nullptr;
  std::size_t step = 0;
  std::size_t offset = 0;      // bytes of the current step queued
  Clock::time_point due;       // the current step may go from then on
  bool started = false;        // the current step has been tried
  Clock::time_point lastGain;  // when bytes of it last went (or it started)
  Clock::time_point limit;     // when it is given up whatever its progress
  bool done = false;
};

// Queues what the buffer takes of the current step and of those after it
// that are due at once. Leaves `p` done, waiting for room (started), or
// waiting for the next step's time.
void Advance(Progress& p, std::span<const BroadcastStep> steps, const BeforeStep& before) {
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (!p.started) {
      if (now < p.due) return;
      if (before) before(*p.client, p.step);
      p.started = true;
      p.lastGain = now;
      p.limit = now + kMessageLimit;
    }
    const std::span<const std::uint8_t> bytes = steps[p.step].bytes;
    const std::ptrdiff_t sent = sockets::Send(p.client->socket->Fd(), bytes.data() + p.offset,
                                              bytes.size() - p.offset, true);
    if (sent < 0 && sockets::WouldBlock()) return;
    if (sent <= 0) {
      p.done = true;  // gone: it costs nobody anything
      return;
    }
    p.offset += static_cast<std::size_t>(sent);
    p.lastGain = Clock::now();
    if (p.offset < bytes.size()) continue;  // the buffer may take more now
    p.due = p.lastGain + milliseconds(steps[p.step].pauseAfterMs);
    p.offset = 0;
    p.started = false;
    if (++p.step == steps.size()) {
      p.done = true;
      return;
    }
  }
}

// A client that had no room for too long: a message cut short would be read
// as the start of others, so then the connection goes.
void GiveUp(Progress& p) {
  if (p.offset > 0) p.client->socket->Shutdown();
  p.done = true;
}

unsigned MsUntil(Clock::time_point when, Clock::time_point now) {
  if (when <= now) return 0;
  return static_cast<unsigned>(std::chrono::ceil<milliseconds>(when - now).count());
}

}  // namespace

bool SendToAll(const ClientList& clients, std::span<const BroadcastStep> steps, unsigned patienceMs,
               const BeforeStep& before) {
  if (steps.empty()) return true;
  const milliseconds patience(patienceMs);
  std::vector<Progress> progress;
  progress.reserve(clients.size());
  const Clock::time_point start = Clock::now();
  for (const auto& client : clients) {
    Progress& p = progress.emplace_back();
    p.client = client.get();
    p.due = start;
  }

  std::vector<sockets::SocketFd> waitingForRoom;
  std::vector<bool> ready;
  for (;;) {
    waitingForRoom.clear();
    Clock::time_point wake = Clock::time_point::max();
    bool pending = false;
    for (Progress& p : progress) {
      if (p.done) continue;
      Advance(p, steps, before);
      if (p.done) continue;
      if (!p.started) {
        pending = true;
        wake = std::min(wake, p.due);
        continue;
      }
      const Clock::time_point giveUpAt = std::min(p.lastGain + patience, p.limit);
      if (Clock::now() >= giveUpAt) {
        GiveUp(p);
        continue;
      }
      pending = true;
      waitingForRoom.push_back(p.client->socket->Fd());
      wake = std::min(wake, giveUpAt);
    }
    if (!pending) return true;

    const unsigned waitMs = MsUntil(wake, Clock::now());
    if (waitingForRoom.empty()) {
      if (!Sleep(waitMs)) return false;
      continue;
    }
    switch (sockets::WaitWritable(waitingForRoom, ready, static_cast<int>(waitMs))) {
      case sockets::WaitResult::Stopped:
        return false;
      case sockets::WaitResult::Failed:
        if (!Sleep(std::min(waitMs, kFailedWaitRetryMs))) return false;
        break;
      case sockets::WaitResult::Ready:
      case sockets::WaitResult::TimedOut:
        break;
    }
  }
}
