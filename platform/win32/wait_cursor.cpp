#include "wait_cursor.h"

#include <atomic>

#include "ui_thread.h"
#include "windows_sdk.h"

namespace {
std::atomic<int> gShown{0};
}

// USER32's busy cursor while the UI thread is held; the system restores the
// class cursor at the next mouse move once the thread takes messages again.
CWaitCursor::CWaitCursor() : shown_(IsUiThread()) {
  if (!shown_) return;
  gShown.fetch_add(1);
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
}

CWaitCursor::~CWaitCursor() {
  if (!shown_) return;
  if (gShown.fetch_sub(1) == 1) ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
}

bool WaitCursorShown() { return gShown.load() > 0; }
