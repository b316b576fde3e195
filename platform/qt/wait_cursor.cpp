#include "wait_cursor.h"

#include <xcb/xcb.h>

#include <QApplication>
#include <QCursor>
#include <atomic>

#include "ui_thread.h"

namespace {

std::atomic<int> gShown{0};

// The wait keeps the event loop from sending the cursor to the window
// system: hand it over now. QGuiApplication::sync() would also run queued
// input (an Escape after Enter would close a dialog whose handler is still
// running), so only the X connection is flushed. Offscreen: nothing to send.
void SendCursorNow() {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  xcb_flush(x11->connection());
}

}  // namespace

CWaitCursor::CWaitCursor() : shown_(IsUiThread()) {
  if (!shown_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  SendCursorNow();
  ++gShown;
}

CWaitCursor::~CWaitCursor() {
  if (!shown_) return;
  --gShown;
  QApplication::restoreOverrideCursor();
}

bool WaitCursorShown() { return gShown.load() > 0; }
