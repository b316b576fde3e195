// The test driver over the real USER32 windows: controls are found with
// GetDlgItem in the open dialogs, a click is the button's own BM_CLICK from
// the UI thread's message loop, keys are key messages (Enter, Space and
// Escape posted, so that the dialog manager of the modal loop reads them as
// it reads a user's), message boxes are the layer's registry of boxes with
// their windows.
//
// Beeps: programs call USER32's MessageBeep directly; the driver hooks the
// executable's import of it (its import address table), logs each call and
// passes it on. The busy cursor is the cursor the system shows
// (GetCursorInfo). What assistive technology hears is read from the windows
// as the system's default accessibility proxies name them: a field by the
// static text just before it, the list by its window text, which is its
// heading (CListCtrl::SetHeading), a button or static by its text.
#include "test_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "dialog.h"
#include "dialog_window.h"
#include "import_patch.h"
#include "message_box_registry.h"
#include "message_box_win32.h"
#include "ui_thread.h"

namespace {

std::mutex gBeepMutex;
std::vector<UINT> gBeeps;
// Where the current Run's beeps begin: under Wine every case of an
// executable runs in the one process.
std::atomic<std::size_t> gFirstBeep{0};
using BeepFunction = BOOL(WINAPI*)(UINT);
BeepFunction gSystemBeep = nullptr;

BOOL WINAPI LoggedBeep(UINT type) {
  {
    std::lock_guard lock(gBeepMutex);
    gBeeps.push_back(type);
  }
  return gSystemBeep != nullptr ? gSystemBeep(type) : TRUE;
}

// Points the executable's import of USER32's MessageBeep at LoggedBeep.
void HookMessageBeep() {
  gSystemBeep = reinterpret_cast<BeepFunction>(
      PatchImport("user32.dll", "MessageBeep", reinterpret_cast<ImportedFunction>(&LoggedBeep)));
}

bool HasClass(HWND window, std::wstring_view name) {
  wchar_t found[64] = {};
  ::GetClassNameW(window, found, static_cast<int>(std::size(found)));
  return ::lstrcmpiW(found, std::wstring(name).c_str()) == 0;
}

bool IsList(HWND control) { return HasClass(control, WC_LISTVIEWW); }
bool IsIpAddress(HWND control) { return HasClass(control, WC_IPADDRESSW); }
bool IsEdit(HWND control) { return HasClass(control, WC_EDITW); }

HWND DialogWindowOf(const CDialogEx* dialog) {
  const DialogWindow* window = dialog != nullptr ? dialog->Window() : nullptr;
  return window != nullptr ? window->hwnd : nullptr;
}

// UI thread only: the control in the open dialogs, topmost first.
HWND FindControl(int id) {
  auto& open = OpenDialogs();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    if (const HWND dialog = DialogWindowOf(*it)) {
      if (const HWND control = ::GetDlgItem(dialog, id)) return control;
    }
  }
  return nullptr;
}

// A window that a modal dialog or box blocks is disabled: a user cannot reach it.
bool Reachable(HWND control) {
  const HWND top = ::GetAncestor(control, GA_ROOT);
  return ::IsWindowEnabled(control) && top != nullptr && ::IsWindowEnabled(top) &&
         ::IsWindowVisible(top);
}

// UI thread only: the topmost dialog, if a user can reach it.
HWND ReachableTopDialog() {
  const HWND dialog = DialogWindowOf(TopDialog());
  return dialog != nullptr && ::IsWindowVisible(dialog) && ::IsWindowEnabled(dialog) ? dialog
                                                                                     : nullptr;
}

// UI thread only: where the keys of `dialog` go.
HWND KeyTarget(HWND dialog) {
  const HWND focus = ::GetFocus();
  return focus != nullptr && ::IsChild(dialog, focus) ? focus : dialog;
}

// A key pressed and released, into the queue of the window's thread, where
// the modal loop's dialog manager sees it before the window does.
void PostKey(HWND target, UINT key) {
  const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
  ::PostMessageW(target, WM_KEYDOWN, key, scan | 1);
  ::PostMessageW(target, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
}

// The key that types `unit`, for the key-down and key-up around its character.
UINT KeyOf(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return '0' + (unit - u'0');
  if (unit >= u'a' && unit <= u'z') return 'A' + (unit - u'a');
  if (unit >= u'A' && unit <= u'Z') return 'A' + (unit - u'A');
  if (unit == u'.') return VK_OEM_PERIOD;
  if (unit == u'\b') return VK_BACK;
  if (unit == u' ') return VK_SPACE;
  return 0;
}

// The keyboard into the address control's first field, its text selected,
// as a user clicks there to type a new address. (IPM_SETFOCUS 0 puts it
// into the last field under Wine.)
void FocusFirstField(HWND ip) {
  HWND first = nullptr;
  RECT firstRect{};
  for (HWND field = ::GetWindow(ip, GW_CHILD); field != nullptr;
       field = ::GetWindow(field, GW_HWNDNEXT)) {
    RECT rect{};
    ::GetWindowRect(field, &rect);
    if (IsEdit(field) && (first == nullptr || rect.left < firstRect.left)) {
      first = field;
      firstRect = rect;
    }
  }
  if (first == nullptr) return;
  ::SetFocus(first);
  ::SendMessageW(first, EM_SETSEL, 0, -1);
}

std::u16string ItemText(HWND list, int row) {
  for (std::size_t size = 256;; size *= 2) {
    std::wstring text(size, L'\0');
    LVITEMW item{};
    item.pszText = text.data();
    item.cchTextMax = static_cast<int>(size);
    const auto n = static_cast<std::size_t>(
        ::SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&item)));
    if (n + 1 < size) return Utf16(std::wstring_view(text.data(), n));
  }
}

// The box's window that has the keyboard, or the box itself.
HWND BoxKeyTarget(const MessageBoxWindow& box) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (::GetGUIThreadInfo(box.thread, &info) && info.hwndFocus != nullptr &&
      ::IsChild(box.hwnd, info.hwndFocus)) {
    return info.hwndFocus;
  }
  return box.hwnd;
}

// The open popup menu's window (class "#32768"), or nullptr. Any thread.
HWND OpenMenuWindow() {
  HWND menu = nullptr;
  while ((menu = ::FindWindowExW(nullptr, menu, L"#32768", nullptr)) != nullptr) {
    DWORD process = 0;
    ::GetWindowThreadProcessId(menu, &process);
    if (process == ::GetCurrentProcessId() && ::IsWindowVisible(menu)) return menu;
  }
  return nullptr;
}

std::u16string ClipboardTextOf() {
  std::u16string text;
  if (!::OpenClipboard(nullptr)) return text;
  if (HANDLE data = ::GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* units = static_cast<const wchar_t*>(::GlobalLock(data))) {
      for (const wchar_t* unit = units; *unit != L'\0'; ++unit) {
        if (*unit != L'\r' || unit[1] != L'\n') text += static_cast<char16_t>(*unit);
      }
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

}  // namespace

INT_PTR TestDriver::Run(CDialogEx& dialog, const std::function<void(TestDriver&)>& script) {
  static std::once_flag hooked;
  std::call_once(hooked, &HookMessageBeep);
  RecordMessageBoxes();
  {
    std::lock_guard lock(gBeepMutex);
    gFirstBeep = gBeeps.size();
  }
  std::atomic<bool> finished{false};
  std::atomic<bool> ended{false};
  TestDriver driver;
  std::thread scriptThread([&] {
    // A user acts once the window is on the screen (the modal loop shows it
    // when it first finds no message waiting), or a box that its start-up
    // shows before.
    const auto shown = [&] {
      return driver.OpenDialogCount() > 0 || !driver.OpenMessageBoxes().empty();
    };
    if (!driver.WaitUntil([&] { return ended || shown(); }, std::chrono::seconds(20)) || !shown()) {
      ADD_FAILURE() << "the dialog did not show";
    }
    script(driver);
    // Leave nothing open: answer the boxes, then close the dialogs as a user would.
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < deadline) {
      if (OpenMenuWindow() != nullptr) RunOnUiThread([] { ::EndMenu(); });
      for (const MessageBoxInfo& box : OpenMessageBoxInfos()) {
        AnswerMessageBox(box.serial, box.buttons == MB_OKCANCEL ? IDCANCEL : IDOK);
      }
      bool anyOpen = false;
      RunOnUiThread([&] {
        anyOpen = !OpenDialogs().empty();
        const DialogWindow* top = anyOpen ? TopDialog()->Window() : nullptr;
        if (top != nullptr && top->hwnd != nullptr && !top->ended &&
            OpenMessageBoxInfos().empty() && ReachableTopDialog() != nullptr) {
          ::PostMessageW(top->hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
      });
      if (!anyOpen) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    finished = true;
    ui_thread_detail::Wake();
  });
  const INT_PTR result = dialog.DoModal();
  const DWORD error = ::GetLastError();
  ended = true;
  if (result == -1) ADD_FAILURE() << "DialogBoxIndirectParamW failed: error " << error;
  ui_thread_detail::ServeUntil([&] { return finished.load(); });
  scriptThread.join();
  return result;
}

void TestDriver::Click(int id) {
  RunOnUiThread([id] {
    const HWND button = FindControl(id);
    if (button == nullptr || !HasClass(button, WC_BUTTONW)) {
      ADD_FAILURE() << "no button " << id;
      return;
    }
    if (!Reachable(button)) return;
    // From the message loop, as the mouse's click comes: the handler runs
    // there, and this call does not wait for it.
    PostToUiThread([button] {
      if (::IsWindow(button) && Reachable(button)) ::SendMessageW(button, BM_CLICK, 0, 0);
    });
  });
}

void TestDriver::SetText(int id, std::u16string_view text) {
  RunOnUiThread([&] {
    const HWND control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    if (IsIpAddress(control)) {
      const HWND focus = ::GetFocus();
      const bool hadFocus = focus != nullptr && ::IsChild(control, focus);
      if (text.empty()) {
        ::SendMessageW(control, IPM_CLEARADDRESS, 0, 0);
      } else {
        ::SetWindowTextW(control, Wide(text).c_str());
      }
      // A new address is typed from its first field.
      if (hadFocus) FocusFirstField(control);
      return;
    }
    ::SetWindowTextW(control, Wide(text).c_str());
  });
}

void TestDriver::TypeKeys(int id, std::u16string_view keys) {
  RunOnUiThread([&] {
    const HWND control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    if (!Reachable(control)) return;
    const HWND focus = ::GetFocus();
    if (focus == control || ::IsChild(control, focus)) return;
    if (IsIpAddress(control)) {
      FocusFirstField(control);
    } else {
      ::SetFocus(control);
      // A click after the end of the text puts the caret there.
      if (IsEdit(control)) ::SendMessageW(control, EM_SETSEL, -1, -1);
    }
  });
  // Key by key into the window that has the keyboard: a key may move it on
  // to the next field.
  for (char16_t unit : keys) {
    RunOnUiThread([&] {
      const HWND control = FindControl(id);
      if (control == nullptr) return;
      const HWND focus = ::GetFocus();
      const HWND target = focus == control || ::IsChild(control, focus) ? focus : control;
      const UINT key = KeyOf(unit);
      const LPARAM scan = static_cast<LPARAM>(::MapVirtualKeyW(key, MAPVK_VK_TO_VSC)) << 16;
      if (key != 0) ::SendMessageW(target, WM_KEYDOWN, key, scan | 1);
      ::SendMessageW(target, WM_CHAR, unit, scan | 1);
      if (key != 0) ::SendMessageW(target, WM_KEYUP, key, scan | 1 | (LPARAM{3} << 30));
    });
  }
}

void TestDriver::PressEnter() {
  RunOnUiThread([] {
    if (const HWND dialog = ReachableTopDialog()) PostKey(KeyTarget(dialog), VK_RETURN);
  });
}

void TestDriver::PressSpace() {
  RunOnUiThread([] {
    if (const HWND dialog = ReachableTopDialog()) PostKey(KeyTarget(dialog), VK_SPACE);
  });
}

void TestDriver::PressEscape() {
  RunOnUiThread([] {
    // A box of the UI thread is modal: it has the keyboard.
    const DWORD uiThread = ::GetCurrentThreadId();
    const std::vector<MessageBoxInfo> open = OpenMessageBoxInfos();
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      const MessageBoxWindow box = FindMessageBoxWindow(it->serial);
      if (box.hwnd != nullptr && box.thread == uiThread) {
        PostKey(BoxKeyTarget(box), VK_ESCAPE);
        return;
      }
    }
    if (const HWND dialog = ReachableTopDialog()) PostKey(KeyTarget(dialog), VK_ESCAPE);
  });
}

void TestDriver::CloseDialog() {
  RunOnUiThread([] {
    if (const HWND dialog = ReachableTopDialog()) {
      ::PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
  });
}

void TestDriver::Focus(int id) {
  RunOnUiThread([id] {
    const HWND control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no control " << id;
      return;
    }
    if (IsIpAddress(control)) {
      FocusFirstField(control);
    } else {
      ::SendMessageW(::GetParent(control), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    }
  });
}

void TestDriver::SelectRow(int listId, int row) {
  RunOnUiThread([&] {
    const HWND list = FindControl(listId);
    if (list == nullptr || !IsList(list)) {
      ADD_FAILURE() << "no list " << listId;
      return;
    }
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED);
    if (row >= 0) {
      ListView_SetItemState(list, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    }
  });
}

std::u16string TestDriver::Text(int id) {
  return UiCall([id] {
    const HWND control = FindControl(id);
    if (control == nullptr) return std::u16string();
    return IsList(control) ? ListHeading(control) : Utf16(ControlText(control));
  });
}

bool TestDriver::Enabled(int id) {
  return UiCall([id] {
    const HWND control = FindControl(id);
    return control != nullptr && ::IsWindowEnabled(control);
  });
}

bool TestDriver::HasFocus(int id) {
  return UiCall([id] {
    const HWND control = FindControl(id);
    const HWND focus = ::GetFocus();
    return control != nullptr && focus != nullptr &&
           (focus == control || ::IsChild(control, focus));
  });
}

std::vector<std::u16string> TestDriver::Rows(int listId) {
  return UiCall([listId] {
    std::vector<std::u16string> rows;
    const HWND list = FindControl(listId);
    if (list == nullptr || !IsList(list)) return rows;
    const int count = ListView_GetItemCount(list);
    for (int row = 0; row < count; ++row) rows.push_back(ItemText(list, row));
    return rows;
  });
}

std::u16string TestDriver::Heading(int listId) { return Text(listId); }

int TestDriver::OpenDialogCount() {
  return UiCall([] {
    int shown = 0;
    for (const CDialogEx* dialog : OpenDialogs()) {
      const HWND window = DialogWindowOf(dialog);
      if (window != nullptr && ::IsWindowVisible(window)) ++shown;
    }
    return shown;
  });
}

std::u16string TestDriver::WindowCaption() {
  return UiCall([] {
    const HWND dialog = DialogWindowOf(TopDialog());
    return dialog != nullptr ? Utf16(WindowText(dialog)) : std::u16string();
  });
}

// The box registry of this layer is read from any thread: a worker's box is
// seen and answered while the UI thread is held.
std::vector<MessageBoxInfo> TestDriver::OpenMessageBoxes() { return OpenMessageBoxInfos(); }

std::vector<MessageBoxInfo> TestDriver::MessageBoxHistory() { return MessageBoxInfoHistory(); }

void TestDriver::Answer(const MessageBoxInfo& box, int button, std::chrono::milliseconds wait) {
  if (!AnswerMessageBox(box.serial, button)) {
    ADD_FAILURE() << "message box " << box.serial << " is not open";
    return;
  }
  // As for a user, the next action happens once the box has gone.
  if (!WaitUntil([&] { return MessageBoxClosed(box.serial); }, wait)) {
    ADD_FAILURE() << "message box " << box.serial << " did not close within " << wait.count()
                  << " ms";
  }
}

void TestDriver::OpenContextMenu(int id) {
  // As a user waits for a box to go: its window is enabled again, then made
  // active again, and a menu opened before that closes with the activation.
  const bool ready = WaitUntil([&] {
    bool reachable = false;
    RunOnUiThread([&] {
      // Under Wine the X server tells of a box's focus later than the box
      // can close: the dialog's stale focus-out then cancels a menu opened
      // meanwhile. The cursor query is a round trip on this thread's X
      // connection, so every focus event the box caused is queued after it,
      // and the zero wait handles them. On Windows both change nothing.
      POINT cursor{};
      ::GetCursorPos(&cursor);
      ::MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, 0);
      const HWND control = FindControl(id);
      reachable = control != nullptr && Reachable(control) &&
                  ::GetForegroundWindow() == ::GetAncestor(control, GA_ROOT);
    });
    return reachable;
  });
  if (!ready) {
    ADD_FAILURE() << "control " << id << " was not in the active window for its menu";
    return;
  }
  RunOnUiThread([id] {
    const HWND control = FindControl(id);
    if (control == nullptr || !Reachable(control)) return;
    const HWND dialog = ::GetAncestor(control, GA_ROOT);
    ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    // What the context-menu key and Shift+F10 make of a key press: the
    // control's own request, which it passes to its dialog. Posted, so that
    // the menu runs from the message loop.
    ::PostMessageW(control, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(control), -1);
  });
}

std::optional<std::vector<MenuItemInfo>> TestDriver::WaitMenu(std::chrono::milliseconds wait) {
  std::optional<std::vector<MenuItemInfo>> items;
  WaitUntil(
      [&] {
        const HWND window = OpenMenuWindow();
        const auto menu = window != nullptr
                              ? reinterpret_cast<HMENU>(::SendMessageW(window, MN_GETHMENU, 0, 0))
                              : nullptr;
        if (menu == nullptr) return false;
        items.emplace();
        const int count = ::GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
          wchar_t text[256] = {};
          ::GetMenuStringW(menu, static_cast<UINT>(i), text, static_cast<int>(std::size(text)),
                           MF_BYPOSITION);
          const UINT state = ::GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
          items->push_back({Utf16(text), (state & (MF_GRAYED | MF_DISABLED)) == 0});
        }
        return true;
      },
      wait);
  return items;
}

void TestDriver::PressMenuKey(char16_t accessKey) {
  // The menu's loop reads the typed character as a user's.
  if (const HWND menu = OpenMenuWindow()) ::PostMessageW(menu, WM_CHAR, accessKey, 1);
}

void TestDriver::DismissMenu() {
  if (const HWND menu = OpenMenuWindow()) PostKey(menu, VK_ESCAPE);
  if (!WaitUntil([] { return OpenMenuWindow() == nullptr; })) {
    ADD_FAILURE() << "the menu did not close";
  }
}

void TestDriver::PressCopy() {
  // Ctrl+C as the keyboard gives it, into the window that has the keyboard:
  // a box reads the held Ctrl key from the input state.
  RunOnUiThread([] {
    const std::vector<MessageBoxInfo> open = OpenMessageBoxInfos();
    const HWND window =
        !open.empty() ? FindMessageBoxWindow(open.back().serial).hwnd : DialogWindowOf(TopDialog());
    if (window != nullptr) ::SetForegroundWindow(window);
  });
  INPUT keys[4] = {};
  const WORD codes[4] = {VK_CONTROL, 'C', 'C', VK_CONTROL};
  for (int i = 0; i < 4; ++i) {
    keys[i].type = INPUT_KEYBOARD;
    keys[i].ki.wVk = codes[i];
    keys[i].ki.dwFlags = i >= 2 ? KEYEVENTF_KEYUP : 0;
  }
  ::SendInput(4, keys, sizeof(INPUT));
}

// Read from the test's own thread. A request to the UI thread is a sent
// message, which that thread also takes inside its own copy's EmptyClipboard
// (that sends WM_DESTROYCLIPBOARD to the last owner): a read there closed the
// clipboard under the copy, and the copy failed.
std::u16string TestDriver::ClipboardText() { return ClipboardTextOf(); }

std::u16string TestDriver::ToolTip(int id) {
  return UiCall([id] {
    std::u16string text;
    for (CDialogEx* dialog : OpenDialogs()) {
      const DialogWindow* window = dialog->Window();
      if (window == nullptr || window->toolTip == nullptr ||
          ::GetDlgItem(window->hwnd, id) == nullptr) {
        continue;
      }
      wchar_t buffer[512] = {};
      TTTOOLINFOW tool{};
      tool.cbSize = sizeof tool;
      tool.hwnd = window->hwnd;
      tool.uId = static_cast<UINT_PTR>(id);
      if (!::SendMessageW(window->toolTip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool))) {
        continue;
      }
      tool.lpszText = buffer;
      ::SendMessageW(window->toolTip, TTM_GETTEXTW, std::size(buffer),
                     reinterpret_cast<LPARAM>(&tool));
      text = Utf16(buffer);
    }
    return text;
  });
}

std::vector<UINT> TestDriver::Beeps() {
  std::lock_guard lock(gBeepMutex);
  return {gBeeps.begin() + static_cast<std::ptrdiff_t>(std::min(gFirstBeep.load(), gBeeps.size())),
          gBeeps.end()};
}

bool TestDriver::BusyCursor() {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  return ::GetCursorInfo(&info) && info.hCursor == ::LoadCursorW(nullptr, IDC_WAIT);
}

AccessibleInfo TestDriver::Accessible(int id) {
  return UiCall([id] {
    AccessibleInfo info;
    const HWND control = FindControl(id);
    if (control == nullptr) {
      ADD_FAILURE() << "no accessible control " << id;
      return info;
    }
    const bool field = IsEdit(control) || IsIpAddress(control) || IsList(control);
    const HWND before = ::GetWindow(control, GW_HWNDPREV);
    if (field && before != nullptr && HasClass(before, WC_STATICW)) {
      info.label = Utf16(WindowText(before));
    }
    info.name = IsEdit(control) || IsIpAddress(control) ? info.label : Utf16(WindowText(control));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(control, GWL_STYLE));
    const bool enabled = ::IsWindowEnabled(control) != FALSE;
    info.focusable = enabled && (style & WS_TABSTOP) != 0 && ::IsWindowVisible(control);
    info.editable =
        enabled && (IsIpAddress(control) || (IsEdit(control) && !(style & ES_READONLY)));
    return info;
  });
}
