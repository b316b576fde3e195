/*
 * Keeps the clients' item list in step with the list control in the main window. A broadcast first
 * reads the rows on the UI thread, then builds one message from them, and only then takes the
 * client list lock to send it. Adding or deleting an item resends the complete list, not the
 * change.
 */
#include "item_list.h"

#include <mutex>
#include <new>

#include "afxdefs.h"
#include "app.h"
#include "client_registry.h"
#include "dialog.h"
#include "message_box.h"
#include "server_templates.h"
#include "socket_ops.h"
#include "thread.h"
#include "ui_thread.h"
#include "wait_cursor.h"
#include "wire.h"

namespace {

constexpr unsigned kHeaderToPayloadMs = 500;
const std::array<std::uint8_t, 4> kEmptyList = EncodeKind(MSG_ITEM_LIST_EMPTY);

}  // namespace

// The steps hold spans into this message, so it must outlive them and any send that uses them.
std::vector<BroadcastStep> ItemListMessage::Steps() const {
  if (payload.empty()) return {{kEmptyList, 0}};
  return {{header, kHeaderToPayloadMs}, {payload, 0}};
}

ItemListMessage BuildItemListMessage(CDialogEx& mainWnd) {
  ItemListMessage message;
  try {
    const std::vector<std::u16string> rows = ReadItemRows(mainWnd);
    // Returns with the payload still empty, which makes Steps choose the empty-list kind.
    // BuildItemListPayload would give two zero bytes even for no rows, and the header form would
    // be sent instead.
    if (rows.empty()) return message;
    message.payload = BuildItemListPayload(rows);
  } catch (const std::bad_alloc&) {
    AfxMessageBox(u"系统资源不足！");
    AfxExitProcess(0);
  }
  message.header =
      EncodeHeader(MSG_ITEM_LIST, static_cast<std::int32_t>(message.payload.size() / 2));
  return message;
}

void InitItemList(CDialogEx& mainWnd) {
  CListCtrl list = mainWnd.GetListCtrl(IDC_ITEM_LIST);
  list.SetHeading(u"投票项目列表(点击下面几个按钮,进行增加和删除操作)", LVCFMT_LEFT, 600);
  // Heard as the list's name alone: the keyboard comes back to the list
  // after "开始投票", and the status line is read only after it.
  list.SetHeading(u"投票项目列表(点击下面几个按钮,进行增加和删除操作)", u"投票项目列表");
  list.SetExtendedStyle(LVS_EX_FLATSB | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  list.ModifyStyle(0, LVS_SINGLESEL | LVS_SHOWSELALWAYS);
}

std::vector<std::u16string> ReadItemRows(CDialogEx& mainWnd) {
  std::vector<std::u16string> rows;
  // Count and texts are read in a single UI-thread call, so no row can be added or removed between
  // them.
  RunOnUiThread([&] {
    CListCtrl list = mainWnd.GetListCtrl(IDC_ITEM_LIST);
    const int count = list.GetItemCount();
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) rows.push_back(list.GetItemText(row));
  });
  return rows;
}

bool BroadcastItemList(CDialogEx& mainWnd) {
  const CWaitCursor busy;  // on the UI thread: about one pause, or waiting for the lock
  // Built before the lock is taken: this may wait for the UI thread, which itself takes the lock
  // in KeepAlivePass, so holding it here could deadlock.
  const ItemListMessage message = BuildItemListMessage(mainWnd);
  if (StopRequested()) return false;
  const std::vector<BroadcastStep> steps = message.Steps();
  // Held through the pause, so that no keep-alive falls between header and payload.
  std::lock_guard lock(g_clientListLock);
  return SendToAll(g_clients, steps, kHeaderToPayloadMs);
}

void DeleteSelectedItem(CDialogEx& mainWnd) {
  mainWnd.SetDlgItemText(IDC_STATUS, u"");
  CListCtrl list = mainWnd.GetListCtrl(IDC_ITEM_LIST);
  const int row = list.GetFirstSelected();
  // A negative row means nothing is selected.
  if (row < 0) {
    AfxMessageBox(u"请先选中列表一个投票项目");
    return;
  }
  if (mainWnd.MessageBox(u"确定要删除吗?", u"提示:", MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return;
  }
  list.DeleteItem(row);
  // If that was the last row, the clients receive MSG_ITEM_LIST_EMPTY.
  BroadcastItemList(mainWnd);
}
