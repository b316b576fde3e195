/*
 * Works out one IPv4 address for this machine and returns it as dotted text. Two sources are asked
 * independently: what the machine's own name resolves to, and what the adapters that are up carry.
 * Either may come back as an empty optional, and ChooseHostAddress decides between whatever is
 * there. Addresses stay in host byte order between the steps and return to network order just for
 * the final text.
 */
#include "host_address.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "host_address_choice.h"
#include "windows_sdk.h"

namespace {

// Winsock must be started first (NetworkStartup); without it gethostname fails and the result is
// empty. If the name resolves to several addresses, the first one is taken.
std::optional<std::uint32_t> HostNameAddress() {
  char name[260] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return std::nullopt;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(name, nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
  const in_addr address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  ::freeaddrinfo(found);
  return ::ntohl(address.s_addr);
}

// IPv4 addresses of the adapters that are up, in the system's order; empty
// optional when the system cannot list them.
std::optional<std::vector<HostInterfaceAddress>> UpInterfaceAddresses() {
  ULONG size = 16 * 1024;
  std::vector<unsigned char> buffer;
  // Starting from the overflow status lets the loop run its first attempt. An attempt that
  // overflows leaves the needed size in `size`, so the next one resizes to it; a few tries cover
  // adapters that appear between two calls.
  ULONG status = ERROR_BUFFER_OVERFLOW;
  for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
    buffer.resize(size);
    status = ::GetAdaptersAddresses(
        AF_INET, GAA_FLAG_INCLUDE_GATEWAYS | GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_MULTICAST,
        nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
  }
  if (status != NO_ERROR) return std::nullopt;
  std::vector<HostInterfaceAddress> addresses;
  for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
       adapter != nullptr; adapter = adapter->Next) {
    if (adapter->OperStatus != IfOperStatusUp) continue;
    const bool loopbackAdapter = adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
    for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
      if (unicast->Address.lpSockaddr->sa_family != AF_INET) continue;
      const std::uint32_t address = ::ntohl(
          reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr)->sin_addr.s_addr);
      addresses.push_back({.address = address,
                           .loopback = loopbackAdapter || IsLoopbackAddress(address),
                           .routesDefault = adapter->FirstGatewayAddress != nullptr,
                           .metric = adapter->Ipv4Metric});
    }
  }
  return addresses;
}

}  // namespace

std::optional<std::string> HostAddressString() {
  // The default route's adapter is the one with a gateway and the lowest metric.
  const auto chosen = ChooseHostAddress(HostNameAddress(), UpInterfaceAddresses());
  if (!chosen) return std::nullopt;
  in_addr address{};
  address.s_addr = ::htonl(*chosen);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}
