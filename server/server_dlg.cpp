/*
 * Runs the server's main window. Start-up takes the instance guard, opens the listening socket and
 * starts the accept thread, in that order, and ends the process if one of them fails. From then on
 * two timers drive the work: one makes the keep-alive pass, the other hands the vote records and
 * the last results to RoundMonitor. ReleaseAll undoes the start-up, from the close handler and
 * again from the destructor.
 */
#include "server_dlg.h"

#include <cstdio>
#include <string>

#include "add_dlg.h"
#include "app.h"
#include "client_registry.h"
#include "clipboard.h"
#include "host_address.h"
#include "item_list.h"
#include "menu.h"
#include "message_box.h"
#include "results.h"
#include "server_templates.h"
#include "wire.h"

namespace {

constexpr UINT_PTR kKeepAliveTimer = 0;
constexpr UINT kKeepAliveMs = 1000;

// Decimal digits are ASCII, so copying each char into one UTF-16 unit is exact: 12 becomes u"12".
std::u16string Number(std::uint32_t n) {
  const std::string digits = std::to_string(n);
  return {digits.begin(), digits.end()};
}

std::u16string EndRoundQuestion(const RoundProgress& progress) {
  return u"已有 " + Number(progress.voted) + u" 人投票,还有 " + Number(progress.waiting) +
         u" 人未投票。确定要结束本轮投票吗?";
}

}  // namespace

BEGIN_MESSAGE_MAP(CTesselServerDlg)
ON_WM_CLOSE()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_ADD_ITEM, &CTesselServerDlg::OnBnClickedAdd)
ON_BN_CLICKED(IDC_DELETE_ITEM, &CTesselServerDlg::OnBnClickedDelete)
ON_BN_CLICKED(IDC_START_VOTE, &CTesselServerDlg::OnBnClickedStart)
ON_WM_CONTEXTMENU()
ON_COMMAND(ID_END_ROUND, &CTesselServerDlg::OnEndRound)
ON_COMMAND(ID_COPY_RESULTS, &CTesselServerDlg::OnCopyResults)
END_MESSAGE_MAP()

CTesselServerDlg::CTesselServerDlg() : CDialogEx(ServerDialogTemplate()) {}

// The body runs before the members are destroyed, so the threads are stopped while m_voteRecords
// still exists.
CTesselServerDlg::~CTesselServerDlg() { ReleaseAll(); }

BOOL CTesselServerDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetIcon(IDR_MAINFRAME, TRUE);
  SetIcon(IDR_MAINFRAME, FALSE);

  // Taken before the socket is opened, so a second server ends without trying the port.
  if (m_instanceGuard.Acquire("Varnok") != SingleInstanceGuard::Result::Created) {
    AfxExitProcess(0);  // another server runs in this session, or no guard: silently
  }

  g_listenSocket.store(OpenListener());
  if (g_listenSocket.load() == sockets::kNoSocket) {
    AfxMessageBox(u"网络连接失败,请重试!");
    AfxExitProcess(0);
  }
  if (!sockets::SetBufferSizes(g_listenSocket.load())) {
    AfxMessageBox(u"网络连接初始化失败,资源不足,请重试!");
    AfxExitProcess(0);
  }

  char line[260];
  // Without a host address the field after the colon stays empty. The temporary string behind
  // c_str() lives until snprintf has returned, and a longer text would be cut to 259 bytes and the
  // terminator.
  std::snprintf(line, sizeof line, "服务器的IP地址:%s   端口号:%u",
                HostAddressString().value_or("").c_str(), static_cast<unsigned>(SERVER_PORT));
  SetDlgItemTextA(IDC_ADDRESS, line);

  // The thread gets a pointer to this window, so it has to be stopped before the window goes, as
  // ReleaseAll does.
  if (!g_acceptThread.Start(&AcceptThreadProc, this)) {
    AfxMessageBox(u"初始化程序失败!");
    AfxExitProcess(0);
  }
  SetTimer(kKeepAliveTimer, kKeepAliveMs);
  InitItemList(*this);
  return TRUE;
}

void CTesselServerDlg::OnClose() {
  ReleaseAll();
  CDialogEx::OnClose();
}

// The accept thread stops first, so that no client joins while the others are released. The
// receive thread stops before m_voteRecords is cleared, because it writes to that vector.
void CTesselServerDlg::ReleaseAll() {
  StopAcceptThread();
  g_receiveThread.Stop();
  ReleaseAllClients();
  m_instanceGuard.Release();
  m_voteRecords.clear();
  ResetRoundState();
  CloseListener();
}

void CTesselServerDlg::OnTimer(UINT_PTR id) {
  CDialogEx::OnTimer(id);
  if (id == kKeepAliveTimer) {
    KeepAlivePass(*this);
  } else if (id == kRoundMonitorTimer) {
    RoundMonitor(*this, m_voteRecords, m_lastResults);
  }
}

void CTesselServerDlg::OnBnClickedAdd() {
  CAdd dlg(this);
  dlg.DoModal();
}

void CTesselServerDlg::OnBnClickedDelete() { DeleteSelectedItem(*this); }

void CTesselServerDlg::OnBnClickedStart() { StartRound(*this); }

void CTesselServerDlg::OnContextMenu(int controlId, CPoint point) {
  if (controlId != IDC_ITEM_LIST) return;
  CMenu menu;
  menu.CreatePopupMenu();
  const bool open = g_votingFlag.load(std::memory_order_acquire) != 0;
  // The two entries are judged separately. In the first round only the end entry is enabled; in a
  // later one both are, as m_lastResults keeps the previous results until RoundMonitor replaces
  // them.
  menu.AppendMenu(MF_STRING | (open ? 0 : MF_GRAYED), ID_END_ROUND, u"结束本轮投票(&E)");
  menu.AppendMenu(MF_STRING | (m_lastResults.empty() ? MF_GRAYED : 0), ID_COPY_RESULTS,
                  u"复制本轮结果(&C)");
  menu.TrackPopupMenu(point, *this, controlId);
}

void CTesselServerDlg::OnEndRound() {
  // Tested again because the round may have ended while the menu was open.
  if (g_votingFlag.load(std::memory_order_acquire) == 0) return;
  // The counts are also how the organiser sees who has voted: Cancel leaves the round as it was.
  if (MessageBox(EndRoundQuestion(CurrentRoundProgress()), u"提示:",
                 MB_OKCANCEL | MB_ICONQUESTION) != IDOK) {
    return;
  }
  EndRoundNow();  // nothing more if the round has ended by itself meanwhile
}

void CTesselServerDlg::OnCopyResults() {
  if (m_lastResults.empty()) return;
  if (!SetClipboardText(*this, m_lastResults)) AfxMessageBox(u"复制失败,请重试!");
}
