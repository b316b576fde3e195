// A keep-alive pass sends one MSG_KEEPALIVE to every listed client in list
// order, once a second. Seen from the clients, a pass is a burst of arrivals;
// its duration is the time from the first to the last arrival of the burst.
#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

// Durations of the complete passes (bursts of exactly `clients` arrivals)
// among `arrivals`; bursts are separated by quiet spans longer than `gap`.
std::vector<std::chrono::nanoseconds> KeepAlivePassDurations(
    std::vector<std::chrono::steady_clock::time_point> arrivals, std::size_t clients,
    std::chrono::nanoseconds gap = std::chrono::milliseconds(300));
