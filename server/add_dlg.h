// The add dialog: one voting item per press of its default button, until the
// dialog is closed.
#pragma once

#include "dialog.h"

class CAdd : public CDialogEx {
 public:
  explicit CAdd(CDialogEx* mainWnd);

 protected:
  void OnBnClickedAddThis();

  DECLARE_MESSAGE_MAP()

 private:
  CDialogEx& m_mainWnd;
};
