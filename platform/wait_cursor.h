// CWaitCursor: the busy cursor over the program's windows while the UI
// thread is held by a wait (a connect, a broadcast to every voter), so that
// the user sees why the window does not answer. Shown at construction,
// restored at destruction. On any other thread it does nothing: the windows
// stay responsive meanwhile.
#pragma once

class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;

 private:
  bool shown_;
};

// Whether a busy cursor shows now; any thread (for the test driver).
bool WaitCursorShown();
