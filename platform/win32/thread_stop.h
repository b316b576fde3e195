// The Windows side of a stop request, for the layer's own waits.
#pragma once

#include "windows_sdk.h"

// A manual-reset event that is set when the calling worker thread is asked to
// stop; nullptr outside a WorkerThread.
HANDLE CurrentStopEvent();
