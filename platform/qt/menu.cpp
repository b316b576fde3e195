/*
 * Builds a popup menu afresh from the stored items, runs it until the user picks or dismisses, and
 * passes the pick to the owner as a command.
 */
#include "menu.h"

#include <QAction>
#include <QMenu>
#include <QTableWidget>

#include "dialog.h"
#include "dialog_window.h"

namespace {

// Where a menu asked for by the keyboard opens: below the current row of a
// list, else at the control's top left corner.
QPoint KeyboardPoint(QWidget* control) {
  if (auto* list = qobject_cast<QTableWidget*>(control)) {
    const QRect row = list->visualRect(list->currentIndex());
    // With no current row, or one scrolled out of view, the menu falls back to the viewport's
    // corner; a partly visible row still counts.
    if (row.isValid() && list->viewport()->rect().intersects(row)) {
      return list->viewport()->mapToGlobal(row.bottomLeft());
    }
    return list->viewport()->mapToGlobal(QPoint(0, 0));
  }
  return control->mapToGlobal(QPoint(0, 0));
}

}  // namespace

BOOL CMenu::TrackPopupMenu(CPoint point, CDialogEx& owner, int controlId) {
  DialogWindow* window = owner.Window();
  if (!created_ || window == nullptr) return FALSE;
  QMenu menu(window);
  for (const Item& item : items_) {
    QAction* action = menu.addAction(ToQString(item.text));
    action->setEnabled((item.flags & MF_GRAYED) == 0);
    action->setData(QVariant::fromValue(static_cast<qulonglong>(item.id)));
  }
  QPoint at(point.x, point.y);
  if (point.FromKeyboard()) {
    QWidget* control = window->Control(controlId);
    at = KeyboardPoint(control != nullptr ? control : window);
  }
  QAction* chosen = menu.exec(at);
  if (chosen == nullptr) return FALSE;
  // The id was stored in the action, so no position or text needs mapping back; a dismissed menu
  // has returned above without a command.
  owner.Dispatch(MessageKind::Command, static_cast<int>(chosen->data().toULongLong()), 0);
  return TRUE;
}
