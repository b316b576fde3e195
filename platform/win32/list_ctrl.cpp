/*
 * Carries out list-view operations on a dialog's control from whichever thread asks. Each
 * CListCtrl method hands its work to the UI thread through UiCall, looks the window up afresh from
 * the dialog and the control id, and does nothing or returns a neutral value when there is no
 * window. The list has its heading in column 0, and the heading setters share ShowHeading, which
 * keeps the list's window text, its accessible name, in step with it.
 */
#include "list_ctrl.h"

#include <algorithm>

#include "dialog.h"
#include "dialog_window.h"
#include "spoken_name.h"
#include "ui_thread.h"

namespace {

// DoModal creates the DialogWindow and clears its handle at the end, so this gives nullptr before
// the dialog first opens and after it closes. Callers check for that on each use instead of
// keeping the handle.
HWND ListOf(CDialogEx* dialog, int id) {
  DialogWindow* window = dialog->Window();
  return window != nullptr && window->hwnd != nullptr ? ::GetDlgItem(window->hwnd, id) : nullptr;
}

}  // namespace

std::u16string ListHeading(HWND list) {
  wchar_t text[1024] = {};
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT;
  column.pszText = text;
  column.cchTextMax = static_cast<int>(std::size(text));
  return ListView_GetColumn(list, 0, &column) ? Utf16(text) : std::u16string();
}

namespace {

// Shows `heading`; a format or width below 0 keeps the column's. The heading
// is the list's accessible name: its window text, `spoken`, told on change
// (EVENT_OBJECT_NAMECHANGE) unless `tell` is false.
void ShowHeading(HWND list, std::u16string_view heading, int format, int width,
                 const std::u16string& spoken, bool tell) {
  // Read before the column is deleted, since its format and width go with it.
  LVCOLUMNW before{};
  before.mask = LVCF_FMT | LVCF_WIDTH;
  const bool had = ListView_GetColumn(list, 0, &before) != FALSE;
  std::wstring text = Wide(heading);
  LVCOLUMNW column{};
  column.mask = LVCF_TEXT | LVCF_FMT | LVCF_WIDTH;
  // With a column present, -1 keeps its value. With none there is nothing to keep, so -1 becomes
  // 0: left-aligned and zero wide until a later call gives a width.
  column.fmt = format >= 0 || !had ? std::max(format, 0) : before.fmt;
  column.cx = width >= 0 || !had ? std::max(width, 0) : before.cx;
  column.pszText = text.data();
  // On the first call there is no column yet; the deletion then just fails and the insertion
  // creates it.
  ListView_DeleteColumn(list, 0);
  ListView_InsertColumn(list, 0, &column);
  ::SetWindowTextW(list, Wide(spoken).c_str());
  // Sent after the window text is set, so a screen reader that asks for the name on this event
  // gets the new one.
  if (tell) ::NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, list, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace

void CListCtrl::SetHeading(std::u16string_view heading, int format, int width) {
  UiCall([&] {
    if (HWND list = ListOf(dialog_, id_)) {
      ShowHeading(list, heading, format, width, SpokenText(heading), true);
    }
  });
}

// For a heading that should be read out differently from how it is written; format and width stay
// as they are.
void CListCtrl::SetHeading(std::u16string_view heading, std::u16string_view spoken) {
  UiCall([&] {
    if (HWND list = ListOf(dialog_, id_)) {
      ShowHeading(list, heading, -1, -1, std::u16string(spoken), true);
    }
  });
}

void CListCtrl::SetHeadingUntold(std::u16string_view heading) {
  UiCall([&] {
    if (HWND list = ListOf(dialog_, id_)) {
      ShowHeading(list, heading, -1, -1, SpokenText(heading), false);
    }
  });
}

std::u16string CListCtrl::GetHeading() const {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    return list != nullptr ? ListHeading(list) : std::u16string();
  });
}

// Replaces the whole set of extended styles: one that is missing from `exStyles` is switched off.
void CListCtrl::SetExtendedStyle(UINT exStyles) {
  UiCall([&] {
    if (HWND list = ListOf(dialog_, id_)) ListView_SetExtendedListViewStyle(list, exStyles);
  });
}

void CListCtrl::ModifyStyle(UINT remove, UINT add) {
  UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    if (list == nullptr) return;
    // Removal comes first, so a bit named in both `remove` and `add` ends up set.
    const LONG_PTR style = ::GetWindowLongPtrW(list, GWL_STYLE);
    ::SetWindowLongPtrW(list, GWL_STYLE, (style & ~static_cast<LONG_PTR>(remove)) | add);
  });
}

int CListCtrl::InsertItem(int row, std::u16string_view text) {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    if (list == nullptr) return -1;
    std::wstring wide = Wide(text);
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    // A row out of range is pulled to the nearest end: in a list of 3 rows, 10 appends at 3 and -5
    // inserts at 0.
    item.iItem = std::clamp(row, 0, ListView_GetItemCount(list));
    item.pszText = wide.data();
    return ListView_InsertItem(list, &item);
  });
}

BOOL CListCtrl::DeleteItem(int row) {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    return list != nullptr && row >= 0 && ListView_DeleteItem(list, row) ? TRUE : FALSE;
  });
}

BOOL CListCtrl::DeleteAllItems() {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    return list != nullptr && ListView_DeleteAllItems(list) ? TRUE : FALSE;
  });
}

int CListCtrl::GetItemCount() const {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    return list != nullptr ? ListView_GetItemCount(list) : 0;
  });
}

std::u16string CListCtrl::GetItemText(int row) const {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    if (list == nullptr || row < 0 || row >= ListView_GetItemCount(list)) return std::u16string();
    // The control copies at most the buffer: grow it until the text fits.
    for (std::size_t size = 256;; size *= 2) {
      std::wstring text(size, L'\0');
      LVITEMW item{};
      item.iSubItem = 0;
      item.pszText = text.data();
      item.cchTextMax = static_cast<int>(size);
      const auto n = static_cast<std::size_t>(
          ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
      // `n` leaves out the terminator, so a full buffer cannot be told from a cut text and is
      // tried again. A text of 255 units fills the 256 buffer (255 + 1 is not below 256) and is
      // accepted at 512.
      if (n + 1 < size) return Utf16(std::wstring_view(text.data(), n));
    }
  });
}

int CListCtrl::GetFirstSelected() const {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    // Starting at -1 includes row 0 in the search; the result is -1 when no row is selected.
    return list != nullptr ? ListView_GetNextItem(list, -1, LVNI_SELECTED) : -1;
  });
}

BOOL CListCtrl::SelectRow(int row) {
  return UiCall([&] {
    HWND list = ListOf(dialog_, id_);
    // Just the upper bound is refused here: a negative row is a valid request that clears the
    // selection and returns TRUE.
    if (list == nullptr || row >= ListView_GetItemCount(list)) return FALSE;
    // Index -1 addresses all rows, so an earlier selection is gone before the new row is marked,
    // even in a list that allows several.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    if (row >= 0) {
      ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
    return TRUE;
  });
}
