/*
 * Shows a popup menu for a dialog and hands the chosen item to that dialog as a command message.
 * The menu is built afresh from the stored items on each call and destroyed before the command is
 * dispatched. It opens at the given point or, for a keyboard request, at one worked out from the
 * control's window.
 */
#include "menu.h"

#include "dialog.h"
#include "dialog_window.h"

namespace {

// Where a menu asked for by the keyboard opens: below the focused row of a
// list, else at the control's top left corner.
POINT KeyboardPoint(HWND control) {
  POINT at{0, 0};
  wchar_t name[32] = {};
  ::GetClassNameW(control, name, static_cast<int>(std::size(name)));
  if (::lstrcmpiW(name, WC_LISTVIEWW) == 0) {
    const int row = static_cast<int>(
        ::SendMessageW(control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
    RECT rect{};
    // The message reads left on entry as the part of the item wanted, then overwrites the
    // rectangle with client coordinates.
    rect.left = LVIR_BOUNDS;
    if (row >= 0 &&
        ::SendMessageW(control, LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&rect)) != 0) {
      at = {rect.left, rect.bottom};
    }
  }
  ::ClientToScreen(control, &at);
  return at;
}

}  // namespace

BOOL CMenu::TrackPopupMenu(CPoint point, CDialogEx& owner, int controlId) {
  const DialogWindow* window = owner.Window();
  if (!created_ || window == nullptr || window->hwnd == nullptr) return FALSE;
  const HMENU menu = ::CreatePopupMenu();
  if (menu == nullptr) return FALSE;
  for (const Item& item : items_) {
    const std::wstring text = Wide(item.text);
    ::AppendMenuW(menu, MF_STRING | (item.flags & MF_GRAYED), item.id, text.c_str());
  }
  POINT at{point.x, point.y};
  if (point.FromKeyboard()) {
    const HWND control = ::GetDlgItem(window->hwnd, controlId);
    at = KeyboardPoint(control != nullptr ? control : window->hwnd);
  }
  const auto chosen = static_cast<int>(
      ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_LEFTALIGN | TPM_TOPALIGN, at.x,
                       at.y, 0, window->hwnd, nullptr));
  ::DestroyMenu(menu);
  // Zero means dismissed or failed, so an item needs a nonzero id to be dispatched.
  if (chosen == 0) return FALSE;
  owner.Dispatch(MessageKind::Command, chosen, 0);
  return TRUE;
}
