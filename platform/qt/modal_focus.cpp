/*
 * Watches X11 focus events and, when another of the program's top-level windows gains the keyboard
 * while a modal window is visible, moves the focus to the modal one. The filter only observes; the
 * move itself is queued and done by FocusModal from the event loop.
 */
#include "modal_focus.h"

#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace {

void FocusModal(QWidget* modal) {
  modal->raise();
  modal->activateWindow();
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr || x11->connection() == nullptr) return;
  // Our own window, while one of ours has the focus: the manager need not agree.
  xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                      static_cast<xcb_window_t>(modal->winId()), XCB_CURRENT_TIME);
  xcb_flush(x11->connection());
}

class ModalFocusRelay : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_FOCUS_IN) return false;
    const auto* focus = static_cast<const xcb_focus_in_event_t*>(message);
    if (focus->detail == XCB_NOTIFY_DETAIL_POINTER) return false;
    QWidget* modal = QApplication::activeModalWidget();
    // internalWinId gives 0 for a widget without a native window, whereas winId would create one
    // inside the filter.
    if (modal == nullptr || !modal->isVisible() || modal->internalWinId() == focus->event) {
      return false;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (window != modal && window->internalWinId() == focus->event) {
        // The modal window may be closed or deleted before the queued call runs, hence the guard
        // and the second visibility check.
        QPointer<QWidget> guarded(modal);
        QMetaObject::invokeMethod(
            modal,
            [guarded] {
              if (guarded && guarded->isVisible()) FocusModal(guarded);
            },
            Qt::QueuedConnection);
        break;
      }
    }
    return false;  // Qt sees the event as ever
  }
};

}  // namespace

void InstallModalFocusRelay() {
  // Static, since the application keeps only a pointer to the filter.
  static ModalFocusRelay relay;
  qApp->installNativeEventFilter(&relay);
}
