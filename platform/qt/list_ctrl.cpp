#include "list_ctrl.h"

#include <QAccessible>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

#include "announcer.h"
#include "dialog.h"
#include "dialog_window.h"
#include "ui_thread.h"

namespace {

QTableWidget* ListOf(CDialogEx* dialog, int id) {
  DialogWindow* window = dialog->Window();
  return window ? qobject_cast<QTableWidget*>(window->Control(id)) : nullptr;
}

// A new row, once it holds its text. Qt tells the table's model change
// itself, which its AT-SPI bridge drops: the new cell is told as a new child.
void AnnounceRow(QTableWidget* list, int row) {
  QAccessibleInterface* view = QAccessible::queryAccessibleInterface(list);
  QAccessibleTableInterface* table = view ? view->tableInterface() : nullptr;
  QAccessibleInterface* cell = table ? table->cellAt(row, 0) : nullptr;
  if (cell == nullptr) return;
  QAccessibleEvent event(cell, QAccessible::ObjectCreated);
  QAccessible::updateAccessibility(&event);
}

// What changed since the list was last told, in a property of the list.
constexpr const char* kUntoldProperty = "tesselUntold";
constexpr const char* kRowsProperty = "tesselToldRows";  // the rows last told
constexpr int kNameUntold = 1;
constexpr int kRowsUntold = 2;
constexpr int kNameTellsAll = 4;  // the name tells the rows too
constexpr int kNothingTold = 8;

// Told once the whole change is made, on the next pass of the event loop: new
// rows, with or without a new heading, are one announcement, the heading and
// the rows. A new heading alone is the list's new name, which a screen reader
// reads while the list has the keyboard. A name that tells all is also a
// notification when the list has not the keyboard (with it, the two would
// be heard twice).
void Untold(QTableWidget* list, int what) {
  const int before = list->property(kUntoldProperty).toInt();
  list->setProperty(kUntoldProperty, before | what);
  if (before != 0) return;
  QTimer::singleShot(0, list, [list] {
    const int untold = list->property(kUntoldProperty).toInt();
    list->setProperty(kUntoldProperty, 0);
    if ((untold & kNothingTold) != 0) return;
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row) {
      if (QTableWidgetItem* item = list->item(row, 0)) rows << SpokenText(item->text());
    }
    const QString told = rows.join(QLatin1Char(' '));
    if ((untold & kNameTellsAll) != 0) {
      list->setProperty(kRowsProperty, told);
      SendNameChange(list, list->accessibleName());
      if (!list->hasFocus()) Announce(list, list->accessibleName());
      return;
    }
    // The same list again (sent once more as a round starts) is no news.
    if ((untold & kRowsUntold) == 0 || list->property(kRowsProperty).toString() == told) {
      if ((untold & kNameUntold) != 0) SendNameChange(list, list->accessibleName());
      return;
    }
    list->setProperty(kRowsProperty, told);
    Announce(list, list->accessibleName() + QLatin1Char(' ') + told);
  });
}

}  // namespace

namespace {

// Shows `heading` and names the list `spoken` (null: the heading for the
// ear); `told` says what is told. A format or width below 0 keeps the column's.
void ShowHeading(CDialogEx* dialog, int id, std::u16string_view heading, int format, int width,
                 const QString& spoken, int told) {
  QTableWidget* list = ListOf(dialog, id);
  if (!list) return;
  const QTableWidgetItem* before = list->horizontalHeaderItem(0);
  auto* item = new QTableWidgetItem(ToQString(heading));
  if (format < 0 && before != nullptr) {
    item->setTextAlignment(Qt::Alignment(before->textAlignment()));
  } else {
    item->setTextAlignment(format == LVCFMT_LEFT || format < 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                                               : Qt::AlignCenter);
  }
  list->setHorizontalHeaderItem(0, item);
  if (width >= 0) list->setColumnWidth(0, width);
  // The heading is where the countdown, the open round and the results are
  // told: it is the list's name, announced once it is on screen.
  if (list->isVisible()) list->horizontalHeader()->repaint();
  list->setAccessibleName(spoken.isNull() ? SpokenText(item->text()) : spoken);
  Untold(list, told);
}

}  // namespace

void CListCtrl::SetHeading(std::u16string_view heading, int format, int width) {
  UiCall([&] { ShowHeading(dialog_, id_, heading, format, width, QString(), kNameUntold); });
}

void CListCtrl::SetHeading(std::u16string_view heading, std::u16string_view spoken) {
  UiCall([&] {
    ShowHeading(dialog_, id_, heading, -1, -1, ToQString(spoken), kNameUntold | kNameTellsAll);
  });
}

void CListCtrl::SetHeadingUntold(std::u16string_view heading) {
  UiCall([&] { ShowHeading(dialog_, id_, heading, -1, -1, QString(), kNothingTold); });
}

std::u16string CListCtrl::GetHeading() const {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    QTableWidgetItem* item = list ? list->horizontalHeaderItem(0) : nullptr;
    return item ? item->text().toStdU16String() : std::u16string();
  });
}

void CListCtrl::SetExtendedStyle(UINT exStyles) {
  UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list) return;
    list->setShowGrid((exStyles & LVS_EX_GRIDLINES) != 0);
    list->setSelectionBehavior((exStyles & LVS_EX_FULLROWSELECT) != 0
                                   ? QAbstractItemView::SelectRows
                                   : QAbstractItemView::SelectItems);
    // Flat scroll bars are the only kind here.
  });
}

void CListCtrl::ModifyStyle(UINT remove, UINT add) {
  UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list) return;
    if (add & LVS_SINGLESEL) list->setSelectionMode(QAbstractItemView::SingleSelection);
    if (remove & LVS_SINGLESEL) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // The selection always stays visible here (LVS_SHOWSELALWAYS).
  });
}

int CListCtrl::InsertItem(int row, std::u16string_view text) {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list) return -1;
    row = std::clamp(row, 0, list->rowCount());
    list->insertRow(row);
    auto* item = new QTableWidgetItem(ToQString(text));
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    list->setItem(row, 0, item);
    AnnounceRow(list, row);
    Untold(list, kRowsUntold);
    return row;
  });
}

BOOL CListCtrl::DeleteItem(int row) {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list || row < 0 || row >= list->rowCount()) return FALSE;
    list->removeRow(row);
    return TRUE;
  });
}

BOOL CListCtrl::DeleteAllItems() {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list) return FALSE;
    list->setRowCount(0);
    Untold(list, kRowsUntold);
    return TRUE;
  });
}

int CListCtrl::GetItemCount() const {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    return list ? list->rowCount() : 0;
  });
}

std::u16string CListCtrl::GetItemText(int row) const {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    QTableWidgetItem* item =
        list && row >= 0 && row < list->rowCount() ? list->item(row, 0) : nullptr;
    return item ? item->text().toStdU16String() : std::u16string();
  });
}

int CListCtrl::GetFirstSelected() const {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list) return -1;
    int first = -1;
    for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) {
      if (first < 0 || index.row() < first) first = index.row();
    }
    return first;
  });
}

BOOL CListCtrl::SelectRow(int row) {
  return UiCall([&] {
    QTableWidget* list = ListOf(dialog_, id_);
    if (!list) return FALSE;
    if (row < 0) {
      list->clearSelection();
      return TRUE;
    }
    if (row >= list->rowCount()) return FALSE;
    list->setCurrentCell(row, 0);
    list->selectRow(row);
    return TRUE;
  });
}
