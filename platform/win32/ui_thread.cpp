#include "ui_thread.h"

#include <atomic>
#include <memory>
#include <thread>

#include "windows_sdk.h"

// A worker's request is a SendMessageW to a message-only window of the UI
// thread: Windows delivers sent messages whenever that thread takes messages,
// in every modal loop (dialogs, message boxes) included, and while it joins a
// worker (ServeUntil). A posted request is a PostMessageW to the same window.
namespace {

constexpr UINT kRunMessage = WM_APP + 1;   // lParam: const std::function<void()>*
constexpr UINT kPostMessage = WM_APP + 2;  // lParam: std::function<void()>* to delete
constexpr UINT kWakeMessage = WM_APP + 3;

std::atomic<HWND> gWindow{nullptr};
std::atomic<DWORD> gUiThread{0};
std::atomic<bool> gServing{false};

LRESULT CALLBACK DispatcherProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRunMessage:
      if (!gServing.load(std::memory_order_acquire)) return 0;
      (*reinterpret_cast<const std::function<void()>*>(lParam))();
      return 1;
    case kPostMessage: {
      std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(lParam));
      if (gServing.load(std::memory_order_acquire)) (*fn)();
      return 0;
    }
    case kWakeMessage:
      return 0;
    default:
      return ::DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

bool IsUiThread() {
  const DWORD ui = gUiThread.load(std::memory_order_acquire);
  return ui != 0 && ui == ::GetCurrentThreadId();
}

bool RunOnUiThread(const std::function<void()>& fn) {
  if (IsUiThread()) {
    fn();
    return true;
  }
  const HWND window = gWindow.load(std::memory_order_acquire);
  if (window == nullptr || !gServing.load(std::memory_order_acquire)) return false;
  // Returns 0 when the UI thread no longer serves (or has ended).
  return ::SendMessageW(window, kRunMessage, 0, reinterpret_cast<LPARAM>(&fn)) == 1;
}

void PostToUiThread(std::function<void()> fn) {
  const HWND window = gWindow.load(std::memory_order_acquire);
  if (window == nullptr || !gServing.load(std::memory_order_acquire)) return;
  auto* request = new std::function<void()>(std::move(fn));
  if (!::PostMessageW(window, kPostMessage, 0, reinterpret_cast<LPARAM>(request))) delete request;
}

namespace ui_thread_detail {

void Install() {
  if (gWindow.load() != nullptr) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &DispatcherProc;
  wc.hInstance = ::GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TesselUiThread";
  ::RegisterClassExW(&wc);
  const HWND window = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, wc.hInstance, nullptr);
  gUiThread.store(::GetCurrentThreadId(), std::memory_order_release);
  gServing.store(window != nullptr, std::memory_order_release);
  gWindow.store(window, std::memory_order_release);
}

void Uninstall() {
  // Requests sent from now on fail; the window stays for late workers to
  // address (a send to it returns 0 once this thread takes no more messages).
  MSG msg;
  while (::PeekMessageW(&msg, gWindow.load(), 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
  gServing.store(false, std::memory_order_release);
}

void ServeUntil(const std::function<bool()>& done) {
  const HWND window = gWindow.load(std::memory_order_acquire);
  while (!done()) {
    if (window == nullptr || !IsUiThread()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    // Bounded wait: `done` may depend on state this thread cannot be woken for.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 20, QS_SENDMESSAGE | QS_POSTMESSAGE, 0);
    MSG msg;
    // Takes sent messages (the workers' requests) and our own posted ones;
    // the windows' input waits for their own loop.
    while (::PeekMessageW(&msg, window, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

void Wake() {
  const HWND window = gWindow.load(std::memory_order_acquire);
  if (window != nullptr) ::PostMessageW(window, kWakeMessage, 0, 0);
}

}  // namespace ui_thread_detail
