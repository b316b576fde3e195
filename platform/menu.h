// A popup menu, as MFC's CMenu: items with command ids, shown at a point or
// at a control; the chosen item's command reaches the owner's message map
// (ON_COMMAND) once the menu has closed. Keyboard and assistive technology
// reach it as every menu of the system: Qt's QMenu, USER32's popup menu.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "afxdefs.h"

class CDialogEx;

class CMenu {
 public:
  BOOL CreatePopupMenu();
  // MF_STRING, with MF_GRAYED for a disabled item; '&' marks the access key.
  BOOL AppendMenu(UINT flags, UINT_PTR id, std::u16string_view text);
  // UI thread only. Shows the menu until an item is chosen or it is
  // dismissed, then dispatches the chosen command to `owner`. `point` is in
  // screen coordinates; a point from the keyboard places the menu at control
  // `controlId` of `owner` (at its current row for a list). FALSE when
  // nothing was chosen.
  BOOL TrackPopupMenu(CPoint point, CDialogEx& owner, int controlId);

  struct Item {
    UINT flags = MF_STRING;
    UINT_PTR id = 0;
    std::u16string text;
  };
  const std::vector<Item>& Items() const { return items_; }

 private:
  bool created_ = false;
  std::vector<Item> items_;
};
