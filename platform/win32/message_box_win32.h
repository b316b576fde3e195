// The Windows side of message boxes, for the layer.
#pragma once

#include "windows_sdk.h"

// Closes the boxes a thread shows (it is being stopped).
void CloseThreadMessageBoxes(DWORD thread);

// The window of an open box and the thread that shows it (nullptr, 0 when
// it is not open), for the test driver. Any thread.
struct MessageBoxWindow {
  HWND hwnd = nullptr;
  DWORD thread = 0;
};
MessageBoxWindow FindMessageBoxWindow(int serial);
