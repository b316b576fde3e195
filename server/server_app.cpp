#include "server_app.h"

#include "client_registry.h"
#include "message_box.h"
#include "server_dlg.h"

CTesselServerApp theApp;

CTesselServerApp::CTesselServerApp() {
  // Runs at every process end, the fatal exits of start-up included.
  AfxRegisterExitCleanup(&CloseListener);
}

BOOL CTesselServerApp::InitInstance() {
  if (!NetworkStartup()) {
    MessageBox(nullptr, u"网络组件加载失败,请重试!", u"提示:", MB_OK);
    AfxExitProcess(0);
  }
  RaiseDescriptorLimit();

  CTesselServerDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
