// The voter's ballot: the chosen item's name, sent to the server.
#pragma once

#include <string_view>

#include "socket_ops.h"

// Builds the ballot for `name` and sends it whole on `socket` (none:
// nothing is sent). The send's result is not checked: the server
// answers with the results, not with an acknowledgement. False when the
// ballot cannot be built.
bool SendBallot(const SocketPtr& socket, std::u16string_view name);
