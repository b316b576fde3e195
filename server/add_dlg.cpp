/*
 * Validates the typed name, puts it into the main window's list and broadcasts the whole list to
 * the clients. Each rejected name returns early with the focus back in the name field, so nothing
 * is inserted or sent for it.
 */
#include "add_dlg.h"

#include <new>
#include <string>

#include "app.h"
#include "item_list.h"
#include "message_box.h"
#include "server_templates.h"
#include "thread.h"
#include "wire.h"

namespace {

constexpr unsigned kFeedbackMs = 500;

}  // namespace

BEGIN_MESSAGE_MAP(CAdd)
ON_BN_CLICKED(IDC_ADD_THIS, &CAdd::OnBnClickedAddThis)
ON_WM_CLOSE()
END_MESSAGE_MAP()

CAdd::CAdd(CDialogEx* mainWnd) : CDialogEx(AddDialogTemplate(), mainWnd), m_mainWnd(*mainWnd) {}

void CAdd::OnBnClickedAddThis() {
  m_mainWnd.SetDlgItemText(IDC_STATUS, u"");
  SetDlgItemText(IDC_FEEDBACK, u"");

  std::u16string name;
  try {
    name = GetDlgItemText(IDC_NEW_NAME);
  } catch (const std::bad_alloc&) {
    AfxMessageBox(u"系统资源不足,请检测!");
    AfxExitProcess(0);
  }
  if (name.empty()) {
    AfxMessageBox(u"请先输入项目名称!");
    GotoDlgCtrl(IDC_NEW_NAME);
    return;
  }
  // The separator would split one item into two on the receiving side: "A^B" would arrive as A and
  // B.
  if (name.find(kSeparator) != std::u16string::npos) {
    AfxMessageBox(u"存在非法字符,禁用输入“^”字符!");
    GotoDlgCtrl(IDC_NEW_NAME);
    return;
  }

  CListCtrl list = m_mainWnd.GetListCtrl(IDC_ITEM_LIST);
  const int rows = list.GetItemCount();
  for (int row = 0; row < rows; ++row) {
    // An exact comparison, so names differing only in case or spaces count as different items.
    if (list.GetItemText(row) == name) {
      AfxMessageBox(u"该投票项目的名称已存在!");
      SetDlgItemText(IDC_NEW_NAME, u"");
      SetDlgItemText(IDC_FEEDBACK, u"");
      GotoDlgCtrl(IDC_NEW_NAME);
      return;
    }
  }

  list.InsertItem(0, name);  // the newest item is the top row
  SetDlgItemText(IDC_NEW_NAME, u"");
  MessageBeep(0xFFFFFFFF);
  SetDlgItemText(IDC_FEEDBACK, u"已插入到项目列表中");
  // Keeps the confirmation up for half a second; the broadcast starts only after it.
  Sleep(kFeedbackMs);
  SetDlgItemText(IDC_FEEDBACK, u"");
  GotoDlgCtrl(IDC_NEW_NAME);

  BroadcastItemList(m_mainWnd);
}
