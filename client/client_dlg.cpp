/*
 * Connecting hands the socket to a receive thread, whose changes to the window come back to the UI
 * thread through ChangeWindowFor. Two values steer this: connected_ decides whether a lost
 * connection is announced, and generation_ tells the current connection's thread from an older
 * one. A timer makes the disconnect button follow connected_, so it changes up to 500 ms late.
 * Disconnect does not wait for the receive thread; the next connect or the closing window stops
 * it.
 */
#include "client_dlg.h"

#include <new>
#include <string>

#include "app.h"
#include "ballot.h"
#include "client_template.h"
#include "message_box.h"
#include "receive_loop.h"
#include "ui_thread.h"
#include "wait_cursor.h"

namespace {

constexpr UINT_PTR kDisconnectButtonTimer = 2;
constexpr UINT kDisconnectButtonPeriodMs = 500;
// A ballot send never holds the UI thread longer than this.
constexpr unsigned kSendTimeoutMs = 3000;
constexpr std::size_t kMaxAddressChars = 49;

constexpr std::u16string_view kHeadingNotConnected = u"投票项目列表(未连接)";

}  // namespace

CTesselClientDlg::CTesselClientDlg() : CDialogEx(ClientDialogTemplate()) {}

CTesselClientDlg::~CTesselClientDlg() { TearDown(); }

BEGIN_MESSAGE_MAP(CTesselClientDlg)
ON_BN_CLICKED(IDC_CONNECT, &CTesselClientDlg::OnBnClickedConnect)
ON_BN_CLICKED(IDC_DISCONNECT, &CTesselClientDlg::OnBnClickedDisconnect)
ON_WM_CLOSE()
ON_BN_CLICKED(IDC_VOTE, &CTesselClientDlg::OnBnClickedVote)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CTesselClientDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetIcon(IDR_MAINFRAME, TRUE);
  SetIcon(IDR_MAINFRAME, FALSE);

  switch (instance_.Acquire("VarnokClient")) {
    case SingleInstanceGuard::Result::Created:
      break;
    case SingleInstanceGuard::Result::AlreadyExists:
      instance_.Release();
      AfxExitProcess(0);
    case SingleInstanceGuard::Result::Failed:
      AfxExitProcess(0);
  }

  // Enter after typing the address connects; it never ends the program.
  SetEnterCommand(IDC_SERVER_ADDRESS, IDC_CONNECT);

  // Shown but greyed: connecting still reads the port from this edit.
  SetDlgItemText(IDC_PORT, u"8888");
  EnableDlgItem(IDC_PORT, FALSE);

  CListCtrl list = GetListCtrl(IDC_ITEMS);
  list.SetHeading(kHeadingNotConnected, LVCFMT_LEFT, 600);
  list.SetExtendedStyle(LVS_EX_FLATSB | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  list.ModifyStyle(0, LVS_SINGLESEL | LVS_SHOWSELALWAYS);

  // The receive thread enables voting when its countdown ends; the timer enables disconnecting.
  EnableDlgItem(IDC_VOTE, FALSE);
  EnableDlgItem(IDC_DISCONNECT, FALSE);
  return TRUE;
}

void CTesselClientDlg::OnBnClickedConnect() {
  if (connected_) {
    AfxMessageBox(u"请勿重复连接!");
    return;
  }
  std::string address = GetDlgItemTextA(IDC_SERVER_ADDRESS);
  if (address.size() > kMaxAddressChars) address.resize(kMaxAddressChars);
  if (address == "0.0.0.0") {
    AfxMessageBox(u"请输入IP地址!");
    return;
  }
  const std::optional<std::uint16_t> port = ParsePort(GetDlgItemTextA(IDC_PORT));
  // ParsePort keeps the low 16 bits: 88a8 is refused here, while 65536 becomes 0, passes, and then
  // fails in ConnectToServer with the other message.
  if (!port) {
    AfxMessageBox(u"请使用正确的端口号!");
    return;
  }
  SocketPtr socket;
  {
    const CWaitCursor busy;  // up to the connect time limit when nothing answers
    socket = ConnectToServer(address, *port);
  }
  if (!socket) {
    AfxMessageBox(u"连接失败,请检测IP地址以及端口号是否正确!");
    return;
  }
  if (!sockets::SetBufferSizes(socket->Fd()) ||
      !sockets::SetSendTimeout(socket->Fd(), kSendTimeoutMs)) {
    // Closes the socket before the box opens, not once the voter has answered it.
    socket.reset();
    AfxMessageBox(u"网络连接初始化失败,系统资源不足,请重试!");
    return;
  }

  EnableDlgItem(IDC_SERVER_ADDRESS, FALSE);
  EnableDlgItem(IDC_CONNECT, FALSE);
  GetListCtrl(IDC_ITEMS).SetHeading(u"投票项目列表(已连接,正在等待服务端设置投票项目中..)",
                                    u"已连接,等待投票项目");
  // ShowConnectionLost returns this flag to decide whether a loss is announced, so it is set
  // before the thread that can report one exists.
  connected_ = true;
  if (!StartReceiving(std::move(socket))) {
    connected_ = false;
    ShowNotConnected();
    AfxMessageBox(u"连接失败,系统资源不足!");
    return;
  }

  MessageBox(u"连接成功!", u"提示", MB_OK);
  SetTimer(kDisconnectButtonTimer, kDisconnectButtonPeriodMs);
}

bool CTesselClientDlg::StartReceiving(SocketPtr socket) {
  // The thread of an earlier, disconnected connection may still be counting
  // down; it has nothing left to show once a newer connection exists.
  ++generation_;
  receiveThread_.Stop();
  try {
    connection_ = std::make_shared<Connection>(std::move(socket), generation_);
    auto context = std::make_unique<ReceiveContext>(ReceiveContext{this, connection_});
    // Until Start succeeds the unique_ptr keeps the context, so a failed start frees it.
    if (!receiveThread_.Start(&ReceiveThreadProc, context.get())) {
      connection_.reset();
      return false;
    }
    context.release();  // the thread owns it now
  } catch (const std::bad_alloc&) {
    connection_.reset();
    return false;
  }
  return true;
}

void CTesselClientDlg::OnBnClickedDisconnect() {
  if (!connected_) {
    AfxMessageBox(u"还未连接!");
    return;
  }
  // Close wakes the receive thread, which then runs its loss path; with the flag already false it
  // shows no loss box.
  connected_ = false;
  if (connection_) {
    connection_->Close();
    connection_.reset();
  }
  ShowNotConnected();
  AfxMessageBox(u"断开成功!");
}

void CTesselClientDlg::ShowNotConnected() {
  EnableDlgItem(IDC_SERVER_ADDRESS, TRUE);
  EnableDlgItem(IDC_CONNECT, TRUE);
  CListCtrl list = GetListCtrl(IDC_ITEMS);
  list.DeleteAllItems();
  // The box that follows tells it; a notification would be heard before it.
  list.SetHeadingUntold(kHeadingNotConnected);
}

bool CTesselClientDlg::ShowConnectionLost() {
  connection_.reset();
  ShowNotConnected();
  // Still true after an unexpected loss: the receive thread clears it once its box is answered,
  // and connecting is refused until then.
  return connected_;
}

bool CTesselClientDlg::ChangeWindowFor(std::uint64_t generation,
                                       const std::function<void()>& change) {
  bool ran = false;
  RunOnUiThread([&] {
    // Tested on the UI thread, where both values change, so no connect or close comes between the
    // test and the change.
    if (closing_ || generation != generation_) return;
    change();
    ran = true;
  });
  return ran;
}

void CTesselClientDlg::OnBnClickedVote() {
  CListCtrl list = GetListCtrl(IDC_ITEMS);
  if (list.GetItemCount() == 0) return;
  const int row = list.GetFirstSelected();
  if (row < 0) {
    AfxMessageBox(u"请先选中列表一个投票项目,再点击“投票”按钮！");
    return;
  }
  // Fails only when the ballot cannot be built; the button then stays enabled for another try.
  if (!SendBallot(connection_ ? connection_->socket : nullptr, list.GetItemText(row))) {
    AfxMessageBox(u"系统资源不足！");
    return;
  }
  EnableDlgItem(IDC_VOTE, FALSE);
}

void CTesselClientDlg::OnTimer(UINT_PTR id) {
  if (id == kDisconnectButtonTimer) EnableDlgItem(IDC_DISCONNECT, connected_);
  CDialogEx::OnTimer(id);
}

void CTesselClientDlg::OnClose() {
  TearDown();
  CDialogEx::OnClose();
}

void CTesselClientDlg::TearDown() {
  closing_ = true;
  receiveThread_.Stop([this] {
    // The receive thread waits for data without a time limit, and the shutdown ends that wait.
    // After a disconnect connection_ is empty, its socket already shut down by Close.
    if (connection_) connection_->socket->Shutdown();
  });
  connection_.reset();
  instance_.Release();
}
