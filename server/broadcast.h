// One send sequence to every listed client at once. Each connection goes
// through the messages on its own: a message goes once the pause after the
// previous one (counted from when that one was fully queued on this
// connection) has passed, so every voter sees its own pause while the
// organiser waits for one. Sends never block; a client without buffer space
// is waited for only about one pause.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "client_registry.h"

struct BroadcastStep {
  std::span<const std::uint8_t> bytes;  // one send of its own, never merged with the next
  unsigned pauseAfterMs = 0;            // before the next step may go
};

// Runs once for each client, just before its step `step` is first tried.
using BeforeStep = std::function<void(ClientNode& client, std::size_t step)>;

// Sends `steps` to every record of `clients`; the caller holds
// g_clientListLock for the whole call. A client left waiting for room longer
// than `patienceMs` since its last progress (or 3 s in all for one message)
// gets no more of the sequence: if nothing of the message went, its stream
// is intact and the next keep-alive pass decides; if part of it went, its
// socket is shut down, so that pass drops it. A client whose send fails has
// gone and is left to that pass too. False when the calling worker was asked
// to stop (the sequence is then abandoned).
bool SendToAll(const ClientList& clients, std::span<const BroadcastStep> steps, unsigned patienceMs,
               const BeforeStep& before = {});
