#include "wait_cursor.h"

#include <QApplication>
#include <QCursor>
#include <atomic>

#include "ui_thread.h"

namespace {
std::atomic<int> gShown{0};
}

CWaitCursor::CWaitCursor() : shown_(IsUiThread()) {
  if (!shown_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The wait keeps the event loop from sending it to the window system.
  QGuiApplication::sync();
  ++gShown;
}

CWaitCursor::~CWaitCursor() {
  if (!shown_) return;
  --gShown;
  QApplication::restoreOverrideCursor();
}

bool WaitCursorShown() { return gShown.load() > 0; }
