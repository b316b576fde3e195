// The receive thread: reads what the server sends on one connection and
// turns it into what the voter sees.
#pragma once

#include <memory>

#include "connection.h"

class CTesselClientDlg;

struct ReceiveContext {
  CTesselClientDlg* window;
  std::shared_ptr<Connection> connection;
};

// Thread procedure; `param` is a new ReceiveContext, which the thread owns.
unsigned ReceiveThreadProc(void* param);
