// The Windows side of message boxes, for the layer.
#pragma once

#include "windows_sdk.h"

// Closes the boxes a thread shows (it is being stopped).
void CloseThreadMessageBoxes(DWORD thread);
