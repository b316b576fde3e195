// The receive thread: reads what the server sends on one connection and
// turns it into what the voter sees.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connection.h"
#include "server_stream.h"

class CTesselClientDlg;

struct ReceiveContext {
  CTesselClientDlg* window;
  std::shared_ptr<Connection> connection;
};

// Thread procedure; `param` is a new ReceiveContext, which the thread owns.
unsigned ReceiveThreadProc(void* param);

// The rows a list or results payload holds, in payload order; none when the
// payload is too short to hold text (under two bytes). May throw bad_alloc.
std::optional<std::vector<std::u16string>> PayloadRows(const ServerMessage& message);
