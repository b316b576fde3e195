/*
 * Picks one address by falling through ever weaker candidates, where the first hit returns; it
 * works only on the values passed in and asks the system nothing.
 */
#include "host_address_choice.h"

#include <algorithm>

bool IsLoopbackAddress(std::uint32_t address) { return (address >> 24) == 127; }

std::optional<std::uint32_t> ChooseHostAddress(
    std::optional<std::uint32_t> named,
    const std::optional<std::vector<HostInterfaceAddress>>& interfaces) {
  if (!interfaces) return named;
  const auto first = [&](auto&& wanted) -> std::optional<std::uint32_t> {
    const auto it = std::find_if(interfaces->begin(), interfaces->end(), wanted);
    return it == interfaces->end() ? std::nullopt : std::optional(it->address);
  };
  if (named && !IsLoopbackAddress(*named)) {
    if (auto own = first([&](const HostInterfaceAddress& a) { return a.address == *named; })) {
      return own;
    }
  }
  const HostInterfaceAddress* routed = nullptr;
  for (const HostInterfaceAddress& a : *interfaces) {
    // The strict comparison keeps the earlier entry on equal metrics: with metrics 100, 25, 25 the
    // second entry wins. The null test lets an entry in even when its metric is still the default
    // maximum.
    if (a.routesDefault && !a.loopback && (routed == nullptr || a.metric < routed->metric)) {
      routed = &a;
    }
  }
  if (routed != nullptr) return routed->address;
  if (auto address = first([](const HostInterfaceAddress& a) { return !a.loopback; })) {
    return address;
  }
  if (auto address =
          first([](const HostInterfaceAddress& a) { return IsLoopbackAddress(a.address); })) {
    return address;
  }
  return named;
}
