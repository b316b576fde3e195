#include "server_dlg.h"

#include <cstdio>
#include <string>

#include "add_dlg.h"
#include "app.h"
#include "client_registry.h"
#include "host_address.h"
#include "item_list.h"
#include "message_box.h"
#include "results.h"
#include "server_templates.h"
#include "wire.h"

namespace {

constexpr UINT_PTR kKeepAliveTimer = 0;
constexpr UINT kKeepAliveMs = 1000;

}  // namespace

BEGIN_MESSAGE_MAP(CTesselServerDlg)
ON_WM_CLOSE()
ON_WM_TIMER()
ON_BN_CLICKED(IDC_ADD_ITEM, &CTesselServerDlg::OnBnClickedAdd)
ON_BN_CLICKED(IDC_DELETE_ITEM, &CTesselServerDlg::OnBnClickedDelete)
ON_BN_CLICKED(IDC_START_VOTE, &CTesselServerDlg::OnBnClickedStart)
END_MESSAGE_MAP()

CTesselServerDlg::CTesselServerDlg() : CDialogEx(ServerDialogTemplate()) {}

CTesselServerDlg::~CTesselServerDlg() { ReleaseAll(); }

BOOL CTesselServerDlg::OnInitDialog() {
  CDialogEx::OnInitDialog();
  SetIcon(IDR_MAINFRAME, TRUE);
  SetIcon(IDR_MAINFRAME, FALSE);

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
  std::snprintf(line, sizeof line, "服务器的IP地址:%s   端口号:%u",
                HostAddressString().value_or("").c_str(), static_cast<unsigned>(SERVER_PORT));
  SetDlgItemTextA(IDC_ADDRESS, line);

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
    RoundMonitor(*this, m_voteRecords);
  }
}

void CTesselServerDlg::OnBnClickedAdd() {
  CAdd dlg(this);
  dlg.DoModal();
}

void CTesselServerDlg::OnBnClickedDelete() { DeleteSelectedItem(*this); }

void CTesselServerDlg::OnBnClickedStart() { StartRound(*this); }
