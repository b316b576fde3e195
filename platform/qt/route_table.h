// The Linux routing table as /proc/net/route shows it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The interface of the lowest-metric default route in a table laid out as
// /proc/net/route; empty when there is none.
std::optional<std::string> DefaultRouteInterface(std::string_view routeTable);
