#include "app.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "ui_thread.h"
#include "windows_sdk.h"

namespace {
CWinApp* gApp = nullptr;

// The C runtime here has no quick_exit: the clean-ups are our own list, run
// once, by exit() at a normal end or by AfxExitProcess.
constexpr int kMaxCleanups = 16;
void (*gCleanups[kMaxCleanups])() = {};
std::atomic<int> gCleanupCount{0};
std::atomic<bool> gCleanedUp{false};

void RunCleanups() {
  if (gCleanedUp.exchange(true)) return;
  for (int i = gCleanupCount.load() - 1; i >= 0; --i) gCleanups[i]();
}

void WinsockCleanup() { ::WSACleanup(); }
}  // namespace

CWinApp::CWinApp() { gApp = this; }

CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

CWinApp* AfxGetApp() { return gApp; }

int AfxWinMain(int, char**) {
  // The list view and the IP address control come from the common controls 6
  // (the manifest asks for them).
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_LISTVIEW_CLASSES | ICC_INTERNET_CLASSES | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  ui_thread_detail::Install();
  if (gApp != nullptr) gApp->InitInstance();
  ui_thread_detail::Uninstall();
  return 0;
}

void AfxExitProcess(int code) {
  // Other threads may still run: no static destructors, only our clean-ups.
  RunCleanups();
  std::fflush(nullptr);
  ::ExitProcess(static_cast<UINT>(code));
}

void AfxRegisterExitCleanup(void (*cleanup)()) {
  const int slot = gCleanupCount.load();
  if (slot == kMaxCleanups) return;
  gCleanups[slot] = cleanup;
  gCleanupCount.store(slot + 1);
  if (slot == 0) std::atexit(&RunCleanups);
}

bool NetworkStartup() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return false;
  AfxRegisterExitCleanup(&WinsockCleanup);
  return true;
}

// Sockets are handles, bounded by memory rather than a per-process limit.
void RaiseDescriptorLimit() {}
