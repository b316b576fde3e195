#include "host_address.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "windows_sdk.h"

namespace {

bool IsLoopback(in_addr address) { return (::ntohl(address.s_addr) >> 24) == 127; }

struct InterfaceAddress {
  in_addr address{};
  bool loopback = false;
  bool routesDefault = false;  // the adapter has a default gateway
  ULONG metric = std::numeric_limits<ULONG>::max();
};

std::string Dotted(in_addr address) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

std::optional<in_addr> HostNameAddress() {
  char name[260] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return address;
}

// IPv4 addresses of the adapters that are up, in the system's order; empty
// optional when the system cannot list them.
std::optional<std::vector<InterfaceAddress>> UpInterfaceAddresses() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  ULONG status = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    status = ::GetAdaptersAddresses(
        AF_INET, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_MULTICAST,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (status != NO_ERROR) return std::nullopt;
  std::vector<InterfaceAddress> addresses;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    const bool loopbackAdapter = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (unicast->Address.lpSockaddr->sa_family != AF_INET) continue;
      const in_addr address =
          reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr)->sin_addr;
      addresses.push_back({.address = address,
                           .loopback = loopbackAdapter || IsLoopback(address),
                           .routesDefault = adapter->FirstGatewayAddress != nullptr,
                           .metric = adapter->Ipv4Metric});
    }
  }
  return addresses;
}

}  // namespace

std::optional<std::string> HostAddressString() {
  const std::optional<in_addr> named = HostNameAddress();
  const auto interfaces = UpInterfaceAddresses();
  if (!interfaces) return named ? std::optional(Dotted(*named)) : std::nullopt;
  const auto first = [&](auto&& wanted) -> std::optional<std::string> {
    const auto it = std::find_if(interfaces->begin(), interfaces->end(), wanted);
    return it == interfaces->end() ? std::nullopt : std::optional(Dotted(it->address));
  };
  // The name's address only counts when it is one of ours.
  if (named && !IsLoopback(*named)) {
    if (auto own =
            first([&](const InterfaceAddress& a) { return a.address.s_addr == named->s_addr; })) {
      return own;
    }
  }
  // The default route's adapter: the one with a gateway and the lowest metric.
  const InterfaceAddress* routed = nullptr;
  for (const InterfaceAddress& a : *interfaces) {
    if (a.routesDefault && !a.loopback && (routed == nullptr || a.metric < routed->metric)) {
      routed = &a;
    }
  }
  if (routed != nullptr) return Dotted(routed->address);
  if (auto address = first([](const InterfaceAddress& a) { return !a.loopback; })) return address;
  if (auto address = first([](const InterfaceAddress& a) { return IsLoopback(a.address); })) {
    return address;
  }
  return named ? std::optional(Dotted(*named)) : std::nullopt;
}
