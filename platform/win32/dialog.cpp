#include "dialog.h"

#include <algorithm>

#include "dialog_window.h"
#include "message_box.h"
#include "ui_thread.h"

namespace {

// The dialog procedure: clicks, Enter, Escape, timers and the close box go to
// the dialog's message map.
INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* dialog = reinterpret_cast<CDialogEx*>(lParam);
    ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    dialog->Window()->hwnd = hwnd;
    DialogWindow::InitDialog(*dialog);
    return TRUE;
  }
  auto* dialog = reinterpret_cast<CDialogEx*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
  if (dialog == nullptr) return FALSE;
  DialogWindow& window = *dialog->Window();
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;
      // Escape: the cancel command, not the close handler. The dialog
      // manager sends it as a click of the button with that id, so a dialog
      // that has such a button with a handler of its own gets its handler
      // for both, as MFC routes them.
      if (id == IDCANCEL && !DialogWindow::HandlesClick(*dialog, IDCANCEL)) {
        dialog->Dispatch(MessageKind::Cancel, 0, 0);
        return TRUE;
      }
      // Enter with the focus in a control that has its own command presses
      // that command's button (a click would have moved the focus).
      const HWND focus = ::GetFocus();
      for (const auto& [controlId, buttonId] : window.enterCommands) {
        const HWND control = ::GetDlgItem(hwnd, controlId);
        if (control != nullptr && (focus == control || ::IsChild(control, focus)) &&
            (id == IDOK || id == window.defaultButton)) {
          dialog->Dispatch(MessageKind::Clicked, buttonId, 0);
          return TRUE;
        }
      }
      if (id == IDOK) {  // Enter without a default button: never ends the dialog
        if (window.defaultButton >= 0)
          dialog->Dispatch(MessageKind::Clicked, window.defaultButton, 0);
        return TRUE;
      }
      dialog->Dispatch(MessageKind::Clicked, id, 0);
      return TRUE;
    }
    case WM_TIMER:
      dialog->Dispatch(MessageKind::Timer, 0, wParam);
      return TRUE;
    case WM_CONTEXTMENU: {
      // From a control that leaves it to the system (a list: the mouse's
      // right button, the context-menu key, Shift+F10). The dialog's own
      // (its title bar's window menu) stays the system's, and so does every
      // one where the message map has no handler.
      const auto from = reinterpret_cast<HWND>(wParam);
      if (from == hwnd || !DialogWindow::Handles(*dialog, MessageKind::ContextMenu)) return FALSE;
      const CPoint point{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
      dialog->Dispatch(MessageKind::ContextMenu, ::GetDlgCtrlID(from), PackPoint(point));
      return TRUE;
    }
    case WM_CLOSE:
      dialog->Dispatch(MessageKind::Close, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

HWND ControlOf(const CDialogEx* dialog, int id) {
  const DialogWindow* window = dialog->Window();
  return window != nullptr && window->hwnd != nullptr ? ::GetDlgItem(window->hwnd, id) : nullptr;
}

// A live control (a status line) tells a new text as a live region's change,
// which screen readers read out wherever the keyboard is; a polite one at
// its pace, and none just after another.
void SetControlText(CDialogEx* dialog, int id, HWND control, const std::wstring& text) {
  const bool changed = ControlText(control) != text;
  ::SetWindowTextW(control, text.c_str());
  // Drawn at once: the program may sleep or send on this thread right after.
  ::UpdateWindow(control);
  DialogWindow* window = dialog->Window();
  if (window == nullptr || !changed || text.empty() ||
      std::find(window->liveControls.begin(), window->liveControls.end(), id) ==
          window->liveControls.end()) {
    return;
  }
  if (const auto polite = window->politeControls.find(id); polite != window->politeControls.end()) {
    TellPolitely(control, polite->second);
    return;
  }
  ::NotifyWinEvent(kLiveRegionChanged, control, OBJID_CLIENT, CHILDID_SELF);
  HoldPoliteTexts(*window);
}

}  // namespace

void DialogWindow::InitDialog(CDialogEx& dialog) { dialog.OnInitDialog(); }

bool DialogWindow::Handles(const CDialogEx& dialog, MessageKind kind) {
  const MessageMap map = dialog.GetMessageMap();
  return std::any_of(map.begin(), map.end(),
                     [kind](const MessageMapEntry& entry) { return entry.kind == kind; });
}

bool DialogWindow::HandlesClick(const CDialogEx& dialog, int id) {
  const MessageMap map = dialog.GetMessageMap();
  return std::any_of(map.begin(), map.end(), [id](const MessageMapEntry& entry) {
    return entry.kind == MessageKind::Clicked && entry.id == id;
  });
}

std::vector<CDialogEx*>& OpenDialogs() {
  static std::vector<CDialogEx*> open;
  return open;
}

CDialogEx* TopDialog() { return OpenDialogs().empty() ? nullptr : OpenDialogs().back(); }

std::wstring WideFromUtf8(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
  return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                      nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n,
                        nullptr, nullptr);
  return utf8;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(
      ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::wstring ControlText(HWND control) {
  wchar_t name[32] = {};
  ::GetClassNameW(control, name, static_cast<int>(std::size(name)));
  if (::lstrcmpiW(name, WC_IPADDRESSW) != 0) return WindowText(control);
  // The window text is the fields' own texts, "01" included.
  DWORD address = 0;
  ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
  return std::to_wstring(FIRST_IPADDRESS(address)) + L'.' +
         std::to_wstring(SECOND_IPADDRESS(address)) + L'.' +
         std::to_wstring(THIRD_IPADDRESS(address)) + L'.' +
         std::to_wstring(FOURTH_IPADDRESS(address));
}

CDialogEx::CDialogEx(const DialogTemplate& tmpl, CDialogEx* parent)
    : template_(tmpl), parent_(parent) {}

CDialogEx::~CDialogEx() = default;

INT_PTR CDialogEx::DoModal() {
  window_ = std::make_unique<DialogWindow>();
  for (const ControlTemplate& control : template_.controls) {
    if (control.kind == ControlKind::DefPushButton) window_->defaultButton = control.id;
    if (control.live) window_->liveControls.push_back(control.id);
    if (control.live && control.politeIntervalMs > 0) {
      window_->politeControls.emplace(
          control.id,
          PoliteText{LiveThrottle(std::chrono::milliseconds(control.politeIntervalMs)), {}});
    }
  }
  const std::vector<WORD> memory = BuildDialogTemplate(template_);
  const HWND owner = parent_ != nullptr && parent_->Window() ? parent_->Window()->hwnd : nullptr;
  OpenDialogs().push_back(this);
  const INT_PTR result = ::DialogBoxIndirectParamW(
      ::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(memory.data()), owner,
      &DialogProc, reinterpret_cast<LPARAM>(this));
  auto& open = OpenDialogs();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  window_->hwnd = nullptr;
  return result;
}

void CDialogEx::EndDialog(int result) {
  UiCall([&] {
    if (!window_ || window_->hwnd == nullptr || window_->ended) return;
    window_->ended = true;
    for (const UINT_PTR id : window_->timers) ::KillTimer(window_->hwnd, id);
    window_->timers.clear();
    ::EndDialog(window_->hwnd, result);
  });
}

void CDialogEx::SetIcon(int resourceId, BOOL bigIcon) {
  UiCall([&] {
    if (!window_ || window_->hwnd == nullptr) return;
    // Shared: loaded once per size for the process and never destroyed, so
    // the icon WM_SETICON hands back (none, or ours again) needs nothing.
    const int size = ::GetSystemMetrics(bigIcon ? SM_CXICON : SM_CXSMICON);
    HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(resourceId),
                               IMAGE_ICON, size, size, LR_DEFAULTCOLOR | LR_SHARED);
    if (icon != nullptr) {
      ::SendMessageW(window_->hwnd, WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL,
                     reinterpret_cast<LPARAM>(icon));
    }
  });
}

void CDialogEx::SetDlgItemText(int id, std::u16string_view text) {
  UiCall([&] {
    if (HWND control = ControlOf(this, id)) SetControlText(this, id, control, Wide(text));
  });
}

void CDialogEx::SetDlgItemTextA(int id, std::string_view utf8) {
  UiCall([&] {
    if (HWND control = ControlOf(this, id)) {
      SetControlText(this, id, control, WideFromUtf8(utf8));
    }
  });
}

std::u16string CDialogEx::GetDlgItemText(int id) const {
  return UiCall([&] {
    HWND control = ControlOf(this, id);
    return control ? Utf16(ControlText(control)) : std::u16string();
  });
}

std::string CDialogEx::GetDlgItemTextA(int id) const {
  return UiCall([&] {
    HWND control = ControlOf(this, id);
    return control ? Utf8FromWide(ControlText(control)) : std::string();
  });
}

void CDialogEx::EnableDlgItem(int id, BOOL enable) {
  UiCall([&] {
    HWND control = ControlOf(this, id);
    if (control == nullptr) return;
    // A disabled window loses the keyboard to nobody; the template names
    // who takes it, never the next button in the tab order.
    const HWND focus = ::GetFocus();
    const HWND refuge = ControlOf(this, template_.focusOnDisable);
    if (!enable && refuge != nullptr && refuge != control && ::IsWindowEnabled(refuge) &&
        (focus == control || ::IsChild(control, focus))) {
      ::SendMessageW(window_->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(refuge), TRUE);
    }
    ::EnableWindow(control, enable);
  });
}

BOOL CDialogEx::IsDlgItemEnabled(int id) const {
  return UiCall([&] {
    HWND control = ControlOf(this, id);
    return control && ::IsWindowEnabled(control) ? TRUE : FALSE;
  });
}

void CDialogEx::GotoDlgCtrl(int id) {
  UiCall([&] {
    if (HWND control = ControlOf(this, id)) {
      ::SendMessageW(window_->hwnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
  });
}

void CDialogEx::SetDlgItemToolTip(int id, std::u16string_view text) {
  UiCall([&] {
    const HWND control = ControlOf(this, id);
    if (control == nullptr) return;
    if (window_->toolTip == nullptr) {
      window_->toolTip = ::CreateWindowExW(
          WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_->hwnd, nullptr,
          ::GetModuleHandleW(nullptr), nullptr);
      if (window_->toolTip == nullptr) return;
    }
    // A static text lets the mouse through to the dialog: the tip watches
    // the control's place in the dialog.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = window_->hwnd;
    tool.uId = static_cast<UINT_PTR>(id);
    ::SendMessageW(window_->toolTip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    if (text.empty()) return;
    std::wstring wide = Wide(text);
    tool.uFlags = TTF_SUBCLASS;
    ::GetWindowRect(control, &tool.rect);
    ::MapWindowPoints(nullptr, window_->hwnd, reinterpret_cast<POINT*>(&tool.rect), 2);
    tool.lpszText = wide.data();
    ::SendMessageW(window_->toolTip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  });
}

void CDialogEx::SetEnterCommand(int controlId, int buttonId) {
  UiCall([&] {
    if (window_) window_->enterCommands[controlId] = buttonId;
  });
}

CListCtrl CDialogEx::GetListCtrl(int id) { return CListCtrl(this, id); }

BOOL CDialogEx::SetTimer(UINT_PTR id, UINT elapseMs) {
  return UiCall([&] {
    if (!window_ || window_->hwnd == nullptr || window_->ended) return FALSE;
    if (::SetTimer(window_->hwnd, id, elapseMs, nullptr) == 0) return FALSE;
    if (std::find(window_->timers.begin(), window_->timers.end(), id) == window_->timers.end()) {
      window_->timers.push_back(id);
    }
    return TRUE;
  });
}

BOOL CDialogEx::KillTimer(UINT_PTR id) {
  return UiCall([&] {
    if (!window_ || window_->hwnd == nullptr) return FALSE;
    std::erase(window_->timers, id);
    return ::KillTimer(window_->hwnd, id);
  });
}
