// The POSIX side of a stop request, for the layer's own waits.
#pragma once

// A descriptor that becomes readable when the calling worker thread is asked
// to stop (for poll); -1 outside a WorkerThread.
int CurrentStopFd();
