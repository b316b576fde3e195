// What a dialog does the same on every platform: its message map and the
// default handlers.
#include "dialog.h"

#include "message_box.h"

int CDialogEx::MessageBox(std::u16string_view text, std::u16string_view caption, UINT type) {
  return ::MessageBox(this, text, caption, type);
}

void CDialogEx::Dispatch(MessageKind kind, int id, UINT_PTR arg) {
  for (const MessageMapEntry& entry : GetMessageMap()) {
    if (entry.kind == kind && (kind != MessageKind::Clicked || entry.id == id)) {
      entry.invoke(*this, arg);
      return;
    }
  }
  if (kind == MessageKind::Close) OnClose();
  if (kind == MessageKind::Timer) OnTimer(arg);
  if (kind == MessageKind::Cancel) OnCancel();
}

BOOL CDialogEx::OnInitDialog() { return TRUE; }

MessageMap CDialogEx::GetMessageMap() const { return {}; }

void CDialogEx::OnClose() { EndDialog(IDCANCEL); }

void CDialogEx::OnTimer(UINT_PTR) {}

void CDialogEx::OnCancel() { EndDialog(IDCANCEL); }
