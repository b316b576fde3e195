#include "clipboard.h"

#include <cstring>
#include <string>

#include "dialog.h"
#include "dialog_window.h"

namespace {

// Another program may hold the clipboard a moment (under Wine its clipboard
// manager, while it trades the clipboard with X), so a copy asks for it for
// up to three seconds before it reports failure. Windows tells nobody when
// the clipboard is closed: it is asked.
constexpr int kOpenAttempts = 150;
constexpr DWORD kOpenPauseMs = 20;

bool Open(HWND owner) {
  for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
    if (::OpenClipboard(owner)) return true;
    ::Sleep(kOpenPauseMs);
  }
  return false;
}

}  // namespace

BOOL SetClipboardText(CDialogEx& owner, std::u16string_view text) {
  std::wstring wide;
  for (const char16_t unit : text) {
    if (unit == u'\n') wide += L'\r';
    wide += static_cast<wchar_t>(unit);
  }
  // Without an owner window EmptyClipboard leaves the clipboard to nobody,
  // and SetClipboardData then fails.
  const HWND window = owner.Window() != nullptr ? owner.Window()->hwnd : nullptr;
  if (window == nullptr || !Open(window)) return FALSE;
  BOOL done = FALSE;
  if (::EmptyClipboard()) {
    const std::size_t bytes = (wide.size() + 1) * sizeof(wchar_t);
    if (HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (void* data = ::GlobalLock(memory)) {
        std::memcpy(data, wide.c_str(), bytes);
        ::GlobalUnlock(memory);
        done = ::SetClipboardData(CF_UNICODETEXT, memory) != nullptr ? TRUE : FALSE;
      }
      if (!done) ::GlobalFree(memory);  // the clipboard owns it once set
    }
  }
  ::CloseClipboard();
  return done;
}
