// CWinApp: the application object of a dialog program. main() calls
// AfxWinMain, which creates the Qt application, runs InitInstance (which runs
// the main dialog modally) and returns the process exit code.
#pragma once

#include "afxdefs.h"

class CDialogEx;

class CWinApp {
 public:
  CWinApp();
  virtual ~CWinApp();
  virtual BOOL InitInstance() = 0;

  CDialogEx* m_pMainWnd = nullptr;
};

CWinApp* AfxGetApp();

// Returns the exit code: 0 once InitInstance has returned.
int AfxWinMain(int argc, char** argv);

// Ends the process at once with `code`, from any thread. Only the clean-ups
// registered with AfxRegisterExitCleanup run (also at a normal end).
[[noreturn]] void AfxExitProcess(int code);
void AfxRegisterExitCleanup(void (*cleanup)());

// Prepares the process for networking (POSIX: a broken connection never
// raises SIGPIPE; Windows: Winsock 2.2 starts, and is cleaned up at exit);
// false when that fails.
bool NetworkStartup();

// Soft limit on open descriptors up to the hard limit, so that a round's 1023
// clients really can be listed. Best effort; Windows has no such limit.
void RaiseDescriptorLimit();
