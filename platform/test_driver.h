// In-process GUI test driver (QT_QPA_PLATFORM=offscreen). The dialog runs
// modally on the UI thread, exactly as in the program, while the test script
// runs on a thread of its own and acts as the user: clicks by control id,
// types, selects rows, reads texts, and sees and answers every message box.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "afxdefs.h"
#include "message_box.h"

class CDialogEx;

// What assistive technology sees of a control (of an address control: the
// field that has the keyboard).
struct AccessibleInfo {
  std::u16string name;
  std::u16string label;  // the text of the label it is linked to, if any
  bool focusable = false;
  bool editable = false;
};

// An item of an open popup menu, its text as given ('&' included).
struct MenuItemInfo {
  std::u16string text;
  bool enabled = false;
  bool operator==(const MenuItemInfo&) const = default;
};

class TestDriver {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultWait{5000};

  // Runs dialog.DoModal() on the calling (UI) thread and `script` on a new
  // thread. When the script returns, open message boxes are answered and
  // the dialogs are closed through their close boxes. Returns DoModal's result.
  static INT_PTR Run(CDialogEx& dialog, const std::function<void(TestDriver&)>& script);

  // Controls are looked up by id in the open dialogs, topmost first.
  void Click(int id);  // as a user: nothing happens when disabled; does not wait for the handler
  void SetText(int id, std::u16string_view text);   // replaces an edit's text
  void TypeKeys(int id, std::u16string_view keys);  // key by key into the control ('.' included)
  void PressEnter();                                // in the topmost dialog
  void PressSpace();                                // to the focused control of the topmost dialog
  void
  PressEscape();  // in the window that has the keyboard: an open modal box, else the topmost dialog
  void CloseDialog();                   // the close box of the topmost dialog
  void SelectRow(int listId, int row);  // -1 clears the selection
  void Focus(int id);                   // keyboard focus, as a click or Tab would

  std::u16string Text(int id);
  bool Enabled(int id);
  bool HasFocus(int id);
  std::vector<std::u16string> Rows(int listId);
  std::u16string Heading(int listId);
  int OpenDialogCount();
  std::u16string WindowCaption();  // of the topmost dialog

  // The oldest open message box not yet answered, waiting up to `wait`.
  std::optional<MessageBoxInfo> WaitMessageBox(std::chrono::milliseconds wait = kDefaultWait);
  std::vector<MessageBoxInfo> OpenMessageBoxes();
  // Every box shown so far in this Run (under Wine every case of an
  // executable runs in one process).
  std::vector<MessageBoxInfo> MessageBoxHistory();
  // Answers the box and waits for it to go.
  void Answer(const MessageBoxInfo& box, int button = IDOK,
              std::chrono::milliseconds wait = kDefaultWait);
  // The context menu of control `id`, asked for as the keyboard does (the
  // control gets the keyboard first), once its window can be used (a box
  // over it gone); does not wait for the menu.
  void OpenContextMenu(int id);
  // The items of the open popup menu, waiting up to `wait` for one.
  std::optional<std::vector<MenuItemInfo>> WaitMenu(std::chrono::milliseconds wait = kDefaultWait);
  // Types `accessKey` into the open menu, as a user chooses an item; a
  // disabled item's key leaves the menu open.
  void PressMenuKey(char16_t accessKey);
  void DismissMenu();  // Escape in the open menu; waits until it has gone
  // Ctrl+C in the window that has the keyboard (an open box, else the topmost dialog).
  void PressCopy();
  // The clipboard's plain text, the system's line ends read as '\n'.
  std::u16string ClipboardText();
  std::u16string ToolTip(int id);

  std::vector<UINT> Beeps();  // every MessageBeep so far in this Run, in order
  bool BusyCursor();          // the busy cursor shows (readable while the UI thread is held)
  // What it tells is heard only over a real accessibility bus (tests/e2e).
  AccessibleInfo Accessible(int id);

  // Polls `condition` (on this thread) until it holds or `wait` passes.
  bool WaitUntil(const std::function<bool()>& condition,
                 std::chrono::milliseconds wait = kDefaultWait);
  // Runs `fn` on the UI thread and waits for it.
  void OnUiThread(const std::function<void()>& fn);
};
