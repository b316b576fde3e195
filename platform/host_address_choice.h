// Which of the machine's addresses the LAN reaches it on: the rule both
// implementations of HostAddressString() apply to what their system lists.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

struct HostInterfaceAddress {
  std::uint32_t address = 0;   // host byte order
  bool loopback = false;       // a loopback interface or address: not reachable from the LAN
  bool routesDefault = false;  // its interface carries a default route
  unsigned long metric = std::numeric_limits<unsigned long>::max();  // of that route
};

bool IsLoopbackAddress(std::uint32_t address);  // 127.0.0.0/8, host byte order

// First the host name's address when it is not loopback and one of ours
// carries it (a name that resolves elsewhere could not be bound); then the
// default route's interface with the lowest metric; then the first
// non-loopback address; then a loopback one. The name's address alone only
// when the interfaces cannot be listed (`interfaces` empty) or none is left.
std::optional<std::uint32_t> ChooseHostAddress(
    std::optional<std::uint32_t> named,
    const std::optional<std::vector<HostInterfaceAddress>>& interfaces);
