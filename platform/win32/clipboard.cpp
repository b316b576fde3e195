#include "clipboard.h"

#include <cstring>
#include <string>

#include "dialog.h"
#include "dialog_window.h"

namespace {

// Another program may hold the clipboard a moment (under Wine its clipboard
// manager, while it hands the text to X); on a busy machine that moment
// passed 100 ms, so a copy waits up to a second before it reports failure.
constexpr int kOpenAttempts = 50;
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
