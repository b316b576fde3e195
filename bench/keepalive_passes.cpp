/*
 * Sorts the arrival times, cuts them wherever two neighbours lie more than the gap apart, and
 * measures the groups of the right size.
 */
#include "keepalive_passes.h"

#include <algorithm>

std::vector<std::chrono::nanoseconds> KeepAlivePassDurations(
    std::vector<std::chrono::steady_clock::time_point> arrivals, std::size_t clients,
    std::chrono::nanoseconds gap) {
  std::sort(arrivals.begin(), arrivals.end());
  std::vector<std::chrono::nanoseconds> passes;
  std::size_t first = 0;
  // The extra step at i == size closes the last burst.
  for (std::size_t i = 1; i <= arrivals.size(); ++i) {
    if (i < arrivals.size() && arrivals[i] - arrivals[i - 1] <= gap) continue;
    if (i - first == clients) passes.push_back(arrivals[i - 1] - arrivals[first]);
    first = i;
  }
  return passes;
}
