// Message boxes. Shown from the UI thread they are modal to their owner, also
// while the owner is not yet on the screen; from another thread they have no
// owner, the windows stay usable, and the calling thread goes on only after
// the box is closed or its thread is told to stop (a thread told to stop
// shows none: IDCANCEL).
#pragma once

#include <string>
#include <string_view>

#include "afxdefs.h"

class CDialogEx;

// The framework box: OK, exclamation icon, caption the program's file name.
// Owned by the topmost open dialog when called on the UI thread.
int AfxMessageBox(std::u16string_view text);

// A plain box with the given owner (nullptr: none), caption and MB_* type.
int MessageBox(CDialogEx* owner, std::u16string_view text, std::u16string_view caption, UINT type);

// The simple beep (0xFFFFFFFF) or MB_ICONINFORMATION. On Windows it is
// USER32's own, declared as the SDK declares it.
#ifdef _WIN32
extern "C" __declspec(dllimport) BOOL __stdcall MessageBeep(UINT type);
#else
void MessageBeep(UINT type);
#endif

// The executable's file name without extension.
std::u16string ProgramName();

// What a message box showed, for the test driver.
struct MessageBoxInfo {
  int serial = 0;  // order of appearance, from 1
  std::u16string text;
  std::u16string caption;
  UINT icon = 0;            // MB_ICONEXCLAMATION, MB_ICONQUESTION or 0
  UINT buttons = 0;         // MB_OK or MB_OKCANCEL
  int ownerTemplateId = 0;  // template id of the owner dialog, 0 for none
};
