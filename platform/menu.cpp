// What a popup menu does the same on every platform: its items.
#include "menu.h"

BOOL CMenu::CreatePopupMenu() {
  items_.clear();
  created_ = true;
  return TRUE;
}

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, std::u16string_view text) {
  if (!created_) return FALSE;
  items_.push_back({flags, id, std::u16string(text)});
  return TRUE;
}
