/*
 * Networking must start before the dialog opens; returning FALSE afterwards ends the program
 * without a message loop.
 */
#include "client_app.h"

#include "client_dlg.h"
#include "message_box.h"

CTesselClientApp theApp;

BOOL CTesselClientApp::InitInstance() {
  if (!NetworkStartup()) {
    MessageBox(nullptr, u"网络组件加载失败,请重试!", u"提示:", MB_OK);
    AfxExitProcess(0);
  }
  CTesselClientDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
