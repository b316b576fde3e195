#include "app.h"

#include <sys/resource.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "modal_focus.h"
#include "ui_thread.h"

namespace {
CWinApp* gApp = nullptr;
}

CWinApp::CWinApp() { gApp = this; }

CWinApp::~CWinApp() {
  if (gApp == this) gApp = nullptr;
}

CWinApp* AfxGetApp() { return gApp; }

int AfxWinMain(int argc, char** argv) {
  QApplication app(argc, argv);
  // Closing a message box must not end the program; only InitInstance does.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallModalFocusRelay();
  // Qt's own texts (the boxes' buttons) in the user's language.
  QTranslator translator;
  if (translator.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&translator);
  }
  ui_thread_detail::Install();
  if (gApp != nullptr) gApp->InitInstance();
  ui_thread_detail::Uninstall();
  return 0;
}

void AfxExitProcess(int code) {
  // Other threads may still run: no static destructors, only our clean-ups.
  std::fflush(nullptr);
  std::quick_exit(code);
}

void AfxRegisterExitCleanup(void (*cleanup)()) {
  std::atexit(cleanup);
  std::at_quick_exit(cleanup);
}

bool NetworkStartup() {
  struct sigaction action {};
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGPIPE, &action, nullptr) == 0;
}

void RaiseDescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
}
