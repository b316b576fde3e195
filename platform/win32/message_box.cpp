#include "message_box.h"

#include <algorithm>
#include <filesystem>
#include <mutex>

#include "dialog.h"
#include "dialog_window.h"
#include "message_box_registry.h"
#include "message_box_win32.h"
#include "thread.h"
#include "ui_thread.h"

// USER32's MessageBoxW, on the thread that asks: from the UI thread owned by
// the dialog (modal to it, hidden or not), from a worker unowned, in the
// worker's own modal loop, so the windows stay usable. A stop request closes
// a worker's box (WorkerThread::RequestStop): every open box is listed with
// its window, which a hook on the asking thread finds as it is created (a
// box shown while another program is in front may never be activated). A
// stop that comes before the window is known ends the box at the hook, so no
// box outlives its stop. The list of boxes shown so far is kept only once
// the test driver has asked for it.
namespace {

struct OpenBox {
  MessageBoxInfo info;
  HWND hwnd = nullptr;
  DWORD thread = 0;
  bool answered = false;
};

struct Registry {
  std::mutex mutex;
  int nextSerial = 1;
  std::vector<OpenBox> open;
  bool recording = false;
  std::vector<MessageBoxInfo> history;  // only while recording
};
Registry& Boxes() {
  static Registry* registry = new Registry;  // workers may outlive statics
  return *registry;
}

// The box's window as it is created. The hooks after ours are asked first:
// a window one of them refuses is never made.
LRESULT CALLBACK FindBoxHook(int code, WPARAM wParam, LPARAM lParam) {
  const LRESULT refused = ::CallNextHookEx(nullptr, code, wParam, lParam);
  if (code != HCBT_CREATEWND || refused != 0) return refused;
  const HWND hwnd = reinterpret_cast<HWND>(wParam);
  wchar_t name[16] = {};
  ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
  if (std::wstring_view(name) != L"#32770") return 0;
  {
    Registry& boxes = Boxes();
    std::lock_guard lock(boxes.mutex);
    for (OpenBox& box : boxes.open) {
      if (box.thread == ::GetCurrentThreadId() && box.hwnd == nullptr) box.hwnd = hwnd;
    }
  }
  // A stop raised before the window was listed found nothing to close: the
  // box is not made. One raised later closes the listed window.
  return StopRequested() ? 1 : 0;
}

}  // namespace

int MessageBox(CDialogEx* owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  // A worker that is being stopped shows nothing more.
  if (StopRequested()) return IDCANCEL;
  // The dialog's window exists from WM_INITDIALOG on, still hidden then: a
  // start-up failure's box is owned by it all the same.
  HWND ownerWindow = nullptr;
  if (IsUiThread() && owner != nullptr && owner->Window() != nullptr) {
    ownerWindow = owner->Window()->hwnd;
  }
  Registry& boxes = Boxes();
  int serial = 0;
  {
    std::lock_guard lock(boxes.mutex);
    OpenBox entry;
    entry.info.serial = serial = boxes.nextSerial++;
    entry.info.text = std::u16string(text);
    entry.info.caption = std::u16string(caption);
    entry.info.icon = type & MB_ICONMASK;
    entry.info.buttons = type & MB_TYPEMASK;
    entry.info.ownerTemplateId = ownerWindow != nullptr ? owner->TemplateId() : 0;
    entry.thread = ::GetCurrentThreadId();
    boxes.open.push_back(entry);
    if (boxes.recording) boxes.history.push_back(entry.info);
  }
  const HHOOK hook = ::SetWindowsHookExW(WH_CBT, &FindBoxHook, nullptr, ::GetCurrentThreadId());
  // A box of a worker is application-modal to nothing: no owner, task-modal off.
  const int result = ::MessageBoxW(ownerWindow, Wide(text).c_str(), Wide(caption).c_str(),
                                   type | (ownerWindow == nullptr ? MB_SETFOREGROUND : 0));
  if (hook != nullptr) ::UnhookWindowsHookEx(hook);
  {
    std::lock_guard lock(boxes.mutex);
    std::erase_if(boxes.open,
                  [serial](const OpenBox& entry) { return entry.info.serial == serial; });
  }
  // A box closed by a stop request is cancelled. Otherwise Escape closes a
  // box without Cancel as OK, as Windows answers it (Wine returns IDCANCEL).
  if (StopRequested()) return IDCANCEL;
  return result == IDCANCEL && (type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
}

int AfxMessageBox(std::u16string_view text) {
  CDialogEx* owner = IsUiThread() ? TopDialog() : nullptr;
  return MessageBox(owner, text, ProgramName(), MB_OK | MB_ICONEXCLAMATION);
}

std::u16string ProgramName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return u"";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  return Utf16(std::filesystem::path(path).stem().wstring());
}

void CloseThreadMessageBoxes(DWORD thread) {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  for (const OpenBox& box : boxes.open) {
    if (box.thread == thread && box.hwnd != nullptr) ::PostMessageW(box.hwnd, WM_CLOSE, 0, 0);
  }
}

std::vector<MessageBoxInfo> OpenMessageBoxInfos() {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  std::vector<MessageBoxInfo> infos;
  for (const OpenBox& box : boxes.open) {
    // On the screen: its modal loop runs, its owner is disabled.
    if (!box.answered && box.hwnd != nullptr && ::IsWindowVisible(box.hwnd)) {
      infos.push_back(box.info);
    }
  }
  return infos;
}

void RecordMessageBoxes() {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  boxes.recording = true;
  boxes.history.clear();
}

std::vector<MessageBoxInfo> MessageBoxInfoHistory() {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  return boxes.history;
}

bool AnswerMessageBox(int serial, int button) {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  for (OpenBox& box : boxes.open) {
    if (box.info.serial != serial || box.answered || box.hwnd == nullptr) continue;
    box.answered = true;
    // Pressed from the box's own loop, as a user's click would be.
    const int id = button == IDCANCEL && box.info.buttons == MB_OKCANCEL ? IDCANCEL : IDOK;
    ::PostMessageW(box.hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
    return true;
  }
  return false;
}

bool MessageBoxClosed(int serial) {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  for (const OpenBox& box : boxes.open) {
    if (box.info.serial == serial) return box.hwnd == nullptr ? false : !::IsWindow(box.hwnd);
  }
  return true;
}

MessageBoxWindow FindMessageBoxWindow(int serial) {
  Registry& boxes = Boxes();
  std::lock_guard lock(boxes.mutex);
  for (const OpenBox& box : boxes.open) {
    if (box.info.serial == serial) return {box.hwnd, box.thread};
  }
  return {};
}
