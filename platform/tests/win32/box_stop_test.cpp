// A stop that lands as a worker's box window is being made, before the layer
// knows that window, still ends the box at once. A hook of the worker's own,
// which the layer's hook asks before it lists the window, requests the stop
// at that moment.
// clang-format off
// The SDK first: the framework's headers then take its names (afxdefs.h).
#include "windows_sdk.h"
// clang-format on

#include <gtest/gtest.h>

#include <atomic>
#include <string_view>

#include "dialog.h"
#include "message_box.h"
#include "test_driver.h"
#include "thread.h"

namespace {

WorkerThread* gStopAtTheBox = nullptr;
std::atomic<bool> gBoxWindowSeen{false};
std::atomic<int> gBoxResult{0};

LRESULT CALLBACK StopAtTheBox(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    wchar_t name[16] = {};
    ::GetClassNameW(reinterpret_cast<HWND>(wParam), name, 16);
    if (std::wstring_view(name) == L"#32770" && !gBoxWindowSeen.exchange(true)) {
      gStopAtTheBox->RequestStop();
    }
  }
  return ::CallNextHookEx(nullptr, code, wParam, lParam);
}

unsigned ShowBoxAsTheStopLands(void*) {
  const HHOOK hook = ::SetWindowsHookExW(WH_CBT, &StopAtTheBox, nullptr, ::GetCurrentThreadId());
  gBoxResult = AfxMessageBox(u"as the stop lands");
  ::UnhookWindowsHookEx(hook);
  return 0;
}

TEST(WorkerThread, AStopAsTheBoxWindowIsMadeEndsItAtOnce) {
  CDialogEx dlg({300, u"Worker", 9, 100, 40, false, false, {}});
  WorkerThread worker;
  gStopAtTheBox = &worker;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    d.OnUiThread([&] { worker.Start(&ShowBoxAsTheStopLands, nullptr); });
    EXPECT_TRUE(d.WaitUntil([&] { return !worker.Running(); })) << "the box outlived the stop";
    EXPECT_TRUE(gBoxWindowSeen);
    EXPECT_EQ(gBoxResult, IDCANCEL);
    EXPECT_TRUE(d.OpenMessageBoxes().empty());
  });
  worker.Join();
}

}  // namespace
