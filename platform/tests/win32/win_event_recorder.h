// What a Windows screen reader is told by this process, recorded as one
// hears it: through a WinEvent hook, on the UI thread, whose message loop
// delivers the events. Test binaries only.
#pragma once

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "test_driver.h"

// EVENT_OBJECT_LIVEREGIONCHANGED (Windows 8 and later; the build targets 7).
constexpr DWORD kLiveRegionChanged = 0x8019;

class WinEventRecorder {
 public:
  explicit WinEventRecorder(TestDriver& d) : d_(d) {
    d_.OnUiThread([this] {
      Heard().clear();
      hook_ = ::SetWinEventHook(EVENT_OBJECT_NAMECHANGE, kLiveRegionChanged, nullptr, &Record,
                                ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    });
  }
  ~WinEventRecorder() {
    d_.OnUiThread([this] { ::UnhookWinEvent(hook_); });
  }
  WinEventRecorder(const WinEventRecorder&) = delete;
  WinEventRecorder& operator=(const WinEventRecorder&) = delete;

  bool Hooked() const { return hook_ != nullptr; }

  // One event: when it was told (the system's tick count then, in ms),
  // and the control's text when it was heard.
  struct Told {
    std::chrono::milliseconds at;
    std::u16string text;
  };
  // Every `event` told of the control `id` so far, in order.
  std::vector<Told> Heard(DWORD event, int id) {
    std::vector<Told> told;
    d_.OnUiThread([&] {
      for (const Event& e : Heard()) {
        if (e.event == event && e.id == id) told.push_back({e.at, e.text});
      }
    });
    return told;
  }

  // How many times `event` was told of the control `id` itself so far.
  int Count(DWORD event, int id) {
    int count = 0;
    d_.OnUiThread([&] {
      count = static_cast<int>(std::count_if(Heard().begin(), Heard().end(), [&](const Event& e) {
        return e.event == event && e.id == id;
      }));
    });
    return count;
  }

 private:
  struct Event {
    DWORD event;
    int id;
    std::chrono::milliseconds at;
    std::u16string text;
  };
  static std::vector<Event>& Heard() {
    static std::vector<Event> heard;  // touched on the UI thread only
    return heard;
  }
  static void CALLBACK Record(HWINEVENTHOOK, DWORD event, HWND hwnd, LONG object, LONG child, DWORD,
                              DWORD toldAt) {
    if (hwnd != nullptr && object == OBJID_CLIENT && child == CHILDID_SELF) {
      wchar_t text[256] = {};
      ::GetWindowTextW(hwnd, text, static_cast<int>(std::size(text)));
      const std::wstring_view wide(text);
      Heard().push_back({event, ::GetDlgCtrlID(hwnd), std::chrono::milliseconds(toldAt),
                         std::u16string(wide.begin(), wide.end())});
    }
  }

  TestDriver& d_;
  HWINEVENTHOOK hook_ = nullptr;
};
