/*
 * Drives real Qt dialogs from a script on a second thread while the calling thread runs the dialog
 * as the UI thread. Each action or query hops to the UI thread, looks its control up afresh by id
 * among the open dialogs, and hands back plain copies. Actions that may open a modal loop are
 * queued or posted instead of run inside the hop, so the script goes on and can handle what they
 * open. Since an action may return before its effect shows, scripts wait for a menu or message box
 * before using it.
 */
#include "test_driver.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTableWidget>
#include <atomic>
#include <thread>

#include "dialog.h"
#include "dialog_window.h"
#include "ip_address_edit.h"
#include "message_box_registry.h"
#include "ui_thread.h"
#include "wait_cursor.h"

namespace {

// UI thread only.
QWidget* FindControl(int id) {
  // Searched from the back of the list, so an id used by two open dialogs resolves to the later
  // entry. Entries without a window yet are skipped.
  auto& open = OpenDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (DialogWindow* window = (*it)->Window()) {
      if (QWidget* control = window->Control(id)) return control;
    }
  }
  return nullptr;
}

// A user cannot reach a window that a modal box or dialog blocks.
bool Reachable(QWidget* widget) {
  QWidget* modal = QApplication::activeModalWidget();
  return modal == nullptr || modal == widget->window();
}

// Posts the pair and returns before either is handled, so a key that starts a modal loop does not
// hold up the caller. Qt's queue takes ownership of posted events, which is why they are on the
// heap.
void PostKey(QWidget* target, int key, const QString& text,
             Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
  QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, modifiers, text));
}

// Null also when the active popup is something other than a menu, such as a combo box list.
QMenu* OpenMenu() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  return menu != nullptr && menu->isVisible() ? menu : nullptr;
}

// An address edit takes its keys in its current field, not in the outer widget. Null passes
// through as null, which Accessible relies on.
QWidget* KeyTarget(QWidget* control) {
  if (auto* ip = dynamic_cast<IpAddressEdit*>(control)) return ip->CurrentField();
  return control;
}

// Both cases of a letter give the same code: 'c' and 'C' are Key_A + 2, that is Key_C. The case
// survives only in the event's text, as do characters that map to Key_unknown.
int KeyCode(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return Qt::Key_0 + (unit - u'0');
  if (unit >= u'a' && unit <= u'z') return Qt::Key_A + (unit - u'a');
  if (unit >= u'A' && unit <= u'Z') return Qt::Key_A + (unit - u'A');
  if (unit == u'.') return Qt::Key_Period;
  if (unit == u'\b') return Qt::Key_Backspace;
  if (unit == u' ') return Qt::Key_Space;
  return Qt::Key_unknown;
}

}  // namespace

// Must be called on the UI thread, because DoModal runs here and serves the script's requests from
// its event loop. It returns only after the script thread has ended, so the captured locals
// outlive it.
INT_PTR TestDriver::Run(CDialogEx& dialog, const std::function<void(TestDriver&)>& script) {
  RecordMessageBoxes();
  std::atomic<bool> finished{false};
  TestDriver driver;
  std::thread scriptThread([&] {
    script(driver);
    // Leave nothing open: answer the boxes, then close the dialogs as a user would.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    // One pass each 50 ms closes at most one dialog, starting with the top one. With two nested
    // dialogs, the first pass asks the inner one to close and a later pass the outer one,
    // answering whatever boxes the closing brings up in between.
    while (Clock::now() < deadline) {
      bool anyOpen = false;
      RunOnUiThread([&] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        for (const MessageBoxInfo& box : OpenMessageBoxInfos()) {
          AnswerMessageBox(box.serial, box.buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
        }
        anyOpen = !OpenDialogs().empty();
        // A dialog under an open box is left for a later pass, once the box has gone.
        if (anyOpen && OpenMessageBoxInfos().empty()) {
          QPointer<QWidget> window(TopDialog()->Window());
          // Queued, because closing may run a handler that opens a box. Run directly, it would
          // keep this request from finishing, and the loop could not come round to answer that
          // box. The QPointer covers a window destroyed before its turn.
          QMetaObject::invokeMethod(
              window,
              [window] {
                if (window) window->close();
              },
              Qt::QueuedConnection);
        }
      });
      if (!anyOpen) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    finished = true;
    ui_thread_detail::Wake();
  });
  const INT_PTR result = dialog.DoModal();
  // The dialog may close while the script is still running. Its further calls wait for this
  // thread, so joining at once would deadlock; requests are served until the script is done.
  ui_thread_detail::ServeUntil([&] { return finished.load(); });
  scriptThread.join();
  return result;
}

void TestDriver::Click(int id) {
  RunOnUiThread([id] {
    auto* button = qobject_cast<QAbstractButton*>(FindControl(id));
    if (button == nullptr) {
      ADD_FAILURE() << "no button " << id;
      return;
    }
    // Clicking a disabled or blocked button does nothing and is not a failure, so a script can
    // check that such a click has no effect. A missing button is a failure.
    if (!button->isEnabled() || !Reachable(button)) return;
    QPointer<QAbstractButton> guarded(button);
    // The click runs after this request has returned, since its handler may open a modal dialog
    // that the script must then operate. The state is tested again there, because events handled
    // in between may disable or destroy the button.
    QMetaObject::invokeMethod(
        button,
        [guarded] {
          if (guarded && guarded->isEnabled()) guarded->click();
        },
        Qt::QueuedConnection);
  });
}

// Sets the value directly, without the enabled and reachable checks that Click makes and without
// moving the focus.
void TestDriver::SetText(int id, std::u16string_view text) {
  const QString value = ToQString(text);
  RunOnUiThread([&] {
    QWidget* control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    SetControlText(control, value);
  });
}

void TestDriver::TypeKeys(int id, std::u16string_view keys) {
  RunOnUiThread([&] {
    QWidget* control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    if (!control->isEnabled() || !Reachable(control)) return;
    if (auto* ip = dynamic_cast<IpAddressEdit*>(control)) {
      // An address edit that already has the focus keeps its current field, so a second call types
      // on where the first stopped. Otherwise typing starts in field 0.
      if (!ip->CurrentField()->hasFocus()) ip->FocusField(0);
    } else {
      control->setFocus(Qt::OtherFocusReason);
    }
  });
  // Key by key: each key is processed before the next one is aimed, since
  // a key may move the focus to the next field.
  for (char16_t unit : keys) {
    RunOnUiThread([&] {
      // Looked up again for each key, because an earlier one may have closed the dialog; the
      // remaining keys are then dropped.
      QWidget* control = FindControl(id);
      if (control == nullptr) return;
      QWidget* target = KeyTarget(control);
      // Backspace is carried by its key code alone; as text it would be a control character.
      const QString text = unit == u'\b' ? QString() : QString(QChar(unit));
      QKeyEvent press(QEvent::KeyPress, KeyCode(unit), Qt::NoModifier, text);
      QKeyEvent release(QEvent::KeyRelease, KeyCode(unit), Qt::NoModifier, text);
      // Sent, not posted: the widget has handled the press and moved the focus, if it does, before
      // the next key asks for the current field.
      QCoreApplication::sendEvent(target, &press);
      QCoreApplication::sendEvent(target, &release);
    });
  }
}

void TestDriver::PressEnter() {
  RunOnUiThread([] {
    CDialogEx* top = TopDialog();
    // The key is for the top dialog only. While a box blocks that dialog, the press is dropped and
    // the box does not get it.
    if (top == nullptr || !Reachable(top->Window())) return;
    QWidget* target = top->Window()->focusWidget() ? top->Window()->focusWidget() : top->Window();
    PostKey(KeyTarget(target), Qt::Key_Return, QStringLiteral("\r"));
  });
}

void TestDriver::PressSpace() {
  RunOnUiThread([] {
    CDialogEx* top = TopDialog();
    if (top == nullptr || !Reachable(top->Window())) return;
    QWidget* target = top->Window()->focusWidget() ? top->Window()->focusWidget() : top->Window();
    PostKey(KeyTarget(target), Qt::Key_Space, QStringLiteral(" "));
  });
}

// Unlike PressEnter and PressSpace, this goes to the active modal widget first, so it also reaches
// a message box lying over the dialog. The top dialog gets the key only when nothing is modal.
void TestDriver::PressEscape() {
  RunOnUiThread([] {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) {
      CDialogEx* top = TopDialog();
      if (top == nullptr || !Reachable(top->Window())) return;
      window = top->Window();
    }
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    PostKey(target, Qt::Key_Escape, QString(QChar(0x1b)));
  });
}

void TestDriver::CloseDialog() {
  RunOnUiThread([] {
    CDialogEx* top = TopDialog();
    if (top == nullptr || !Reachable(top->Window())) return;
    QPointer<QWidget> window(top->Window());
    // Queued for the same reason as a click: the close handler may ask a question in a box that
    // the script has to answer.
    QMetaObject::invokeMethod(
        window,
        [window] {
          if (window) window->close();
        },
        Qt::QueuedConnection);
  });
}

void TestDriver::Focus(int id) {
  RunOnUiThread([id] {
    QWidget* control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    if (auto* ip = dynamic_cast<IpAddressEdit*>(control)) {
      ip->FocusField(0);
    } else {
      control->setFocus(Qt::TabFocusReason);
    }
  });
}

void TestDriver::SelectRow(int listId, int row) {
  RunOnUiThread([&] {
    auto* list = qobject_cast<QTableWidget*>(FindControl(listId));
    if (list == nullptr) {
      ADD_FAILURE() << "no list " << listId;
      return;
    }
    if (row < 0) {
      // A negative row removes the selection but leaves the current cell where it was.
      list->clearSelection();
    } else {
      // The current cell is where keyboard moves start, and the selection is what gets
      // highlighted; both are set, as a mouse click would do.
      list->setCurrentCell(row, 0);
      list->selectRow(row);
    }
  });
}

std::u16string TestDriver::Text(int id) {
  return UiCall([id] {
    QWidget* control = FindControl(id);
    // A missing control reads as empty text without a failure, so an empty result does not prove
    // that the control exists.
    return control ? ControlText(control).toStdU16String() : std::u16string();
  });
}

bool TestDriver::Enabled(int id) {
  return UiCall([id] {
    QWidget* control = FindControl(id);
    return control != nullptr && control->isEnabled();
  });
}

bool TestDriver::HasFocus(int id) {
  return UiCall([id] {
    QWidget* control = FindControl(id);
    if (control == nullptr) return false;
    // Asks the control's own window, not the application, so the answer does not depend on the
    // window being active. A focused child counts too: an address edit has the focus while one of
    // its fields does.
    QWidget* focus = control->window()->focusWidget();
    return focus != nullptr && (focus == control || control->isAncestorOf(focus));
  });
}

std::vector<std::u16string> TestDriver::Rows(int listId) {
  return UiCall([listId] {
    std::vector<std::u16string> rows;
    if (auto* list = qobject_cast<QTableWidget*>(FindControl(listId))) {
      for (int row = 0; row < list->rowCount(); ++row) {
        QTableWidgetItem* item = list->item(row, 0);
        // Only column 0 is read. A cell without an item still adds an empty string, so index n in
        // the result is row n.
        rows.push_back(item ? item->text().toStdU16String() : std::u16string());
      }
    }
    return rows;
  });
}

std::u16string TestDriver::Heading(int listId) { return Text(listId); }

int TestDriver::OpenDialogCount() {
  return UiCall([] { return static_cast<int>(OpenDialogs().size()); });
}

std::u16string TestDriver::WindowCaption() {
  return UiCall([] {
    CDialogEx* top = TopDialog();
    return top && top->Window() ? top->Window()->windowTitle().toStdU16String() : std::u16string();
  });
}

std::vector<MessageBoxInfo> TestDriver::OpenMessageBoxes() {
  return UiCall([] { return OpenMessageBoxInfos(); });
}

std::vector<MessageBoxInfo> TestDriver::MessageBoxHistory() {
  return UiCall([] { return MessageBoxInfoHistory(); });
}

void TestDriver::Answer(const MessageBoxInfo& box, int button, std::chrono::milliseconds wait) {
  const bool answered = UiCall([&] { return AnswerMessageBox(box.serial, button); });
  if (!answered) {
    ADD_FAILURE() << "message box " << box.serial << " is not open";
    return;
  }
  // As for a user, the next action happens once the box has gone.
  if (!WaitUntil([&] { return UiCall([&] { return MessageBoxClosed(box.serial); }); }, wait)) {
    ADD_FAILURE() << "message box " << box.serial << " did not close within " << wait.count()
                  << " ms";
  }
}

void TestDriver::OpenContextMenu(int id) {
  // As a user waits for a box over the window to go.
  const bool ready = WaitUntil([&] {
    bool reachable = false;
    RunOnUiThread([&] {
      QWidget* control = FindControl(id);
      reachable = control != nullptr && control->isEnabled() && Reachable(control);
    });
    return reachable;
  });
  if (!ready) {
    ADD_FAILURE() << "control " << id << " could not be reached for its menu";
    return;
  }
  RunOnUiThread([id] {
    QWidget* control = FindControl(id);
    // Checked again, because a box may have opened between the successful wait and this request.
    if (control == nullptr || !control->isEnabled() || !Reachable(control)) return;
    control->setFocus(Qt::OtherFocusReason);
    // Shift+F10 is the keyboard request for a context menu. It is posted, since the menu may run
    // its own loop until it is dismissed.
    PostKey(control, Qt::Key_F10, QString(), Qt::ShiftModifier);
  });
}

std::optional<std::vector<MenuItemInfo>> TestDriver::WaitMenu(std::chrono::milliseconds wait) {
  std::optional<std::vector<MenuItemInfo>> items;
  WaitUntil(
      [&] {
        RunOnUiThread([&] {
          QMenu* menu = OpenMenu();
          if (menu == nullptr) return;
          // Made before the actions are read, so an open menu without entries gives an empty list,
          // while nullopt means that no menu appeared in time. Separators are entries too, and
          // texts keep their '&' marks.
          items.emplace();
          for (const QAction* action : menu->actions()) {
            items->push_back({action->text().toStdU16String(), action->isEnabled()});
          }
        });
        return items.has_value();
      },
      wait);
  return items;
}

void TestDriver::PressMenuKey(char16_t accessKey) {
  RunOnUiThread([accessKey] {
    if (QMenu* menu = OpenMenu()) PostKey(menu, KeyCode(accessKey), QString(QChar(accessKey)));
  });
}

void TestDriver::DismissMenu() {
  RunOnUiThread([] {
    if (QMenu* menu = OpenMenu()) PostKey(menu, Qt::Key_Escape, QString(QChar(0x1b)));
  });
  // With no menu open no key is posted and the wait succeeds at once.
  if (!WaitUntil([] { return UiCall([] { return OpenMenu() == nullptr; }); })) {
    ADD_FAILURE() << "the menu did not close";
  }
}

void TestDriver::PressCopy() {
  RunOnUiThread([] {
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) {
      CDialogEx* top = TopDialog();
      if (top == nullptr) return;
      window = top->Window();
    }
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    // Goes to the active modal widget if there is one, so a copy can be made from a box as well as
    // from the dialog.
    PostKey(target, Qt::Key_C, QString(QChar(0x03)), Qt::ControlModifier);
  });
}

std::u16string TestDriver::ClipboardText() {
  return UiCall([] { return QGuiApplication::clipboard()->text().toStdU16String(); });
}

std::u16string TestDriver::ToolTip(int id) {
  return UiCall([id] {
    QWidget* control = FindControl(id);
    return control ? control->toolTip().toStdU16String() : std::u16string();
  });
}

std::vector<UINT> TestDriver::Beeps() { return BeepLog(); }

// Read directly from an atomic counter. A hop to the UI thread would wait for the busy handler to
// return, and by then its wait cursor would be gone.
bool TestDriver::BusyCursor() { return WaitCursorShown(); }

AccessibleInfo TestDriver::Accessible(int id) {
  return UiCall([id] {
    AccessibleInfo info;
    // For an address edit this describes the current field, the widget that takes the keys, rather
    // than the frame around it.
    QWidget* control = KeyTarget(FindControl(id));
    QAccessibleInterface* iface =
        control ? QAccessible::queryAccessibleInterface(control) : nullptr;
    if (iface == nullptr) {
      ADD_FAILURE() << "no accessible control " << id;
      return info;
    }
    info.name = iface->text(QAccessible::Name).toStdU16String();
    // Takes the text from QLabel objects related to the control as its label; if there are
    // several, the last one wins.
    for (const auto& [other, relation] : iface->relations(QAccessible::Label)) {
      if (auto* label = qobject_cast<QLabel*>(other->object()))
        info.label = label->text().toStdU16String();
    }
    info.focusable = iface->state().focusable;
    info.editable = iface->state().editable;
    return info;
  });
}
