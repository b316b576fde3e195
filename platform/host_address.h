// The IPv4 address other machines on the LAN reach this host on.
#pragma once

#include <optional>
#include <string>

// The host name's first IPv4 address; when that is a loopback address, the
// address of the interface carrying the default route, else the first
// non-loopback interface address; loopback only when there is nothing else.
// No traffic is sent to find it. Empty when nothing can be found.
std::optional<std::string> HostAddressString();
