// A report-style list view with one column, addressed through its dialog.
// Any thread; from a worker thread the UI thread carries the call out.
#pragma once

#include <string>
#include <string_view>

#include "afxdefs.h"

class CDialogEx;

class CListCtrl {
 public:
  CListCtrl(CDialogEx* dialog, int id) : dialog_(dialog), id_(id) {}

  // Column 0 replaced by a new column 0 with `heading`, `format`
  // (LVCFMT_LEFT) and `width` pixels. The heading is the list's accessible
  // name, made for the ear (SpokenText), and told with the rows changed in
  // the same pass.
  void SetHeading(std::u16string_view heading, int format = LVCFMT_LEFT, int width = 600);
  // The same, with the name given: `spoken` is all that is told of the
  // change, the rows included (a countdown's digit, a tally).
  void SetHeading(std::u16string_view heading, std::u16string_view spoken);
  // The same, told nothing of this change, nor of the rows changed in this
  // pass: a box that follows tells the news.
  void SetHeadingUntold(std::u16string_view heading);
  std::u16string GetHeading() const;
  void SetExtendedStyle(UINT exStyles);     // LVS_EX_*
  void ModifyStyle(UINT remove, UINT add);  // LVS_SINGLESEL, LVS_SHOWSELALWAYS

  // Inserts a row at `row` (clamped to the count); returns its index.
  int InsertItem(int row, std::u16string_view text);
  BOOL DeleteItem(int row);
  BOOL DeleteAllItems();
  int GetItemCount() const;
  std::u16string GetItemText(int row) const;  // empty for a row that does not exist
  int GetFirstSelected() const;               // -1 when nothing is selected
  BOOL SelectRow(int row);                    // -1 clears the selection

 private:
  CDialogEx* dialog_;
  int id_;
};
