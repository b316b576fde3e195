// The Windows side of a CDialogEx: its window handle and what the dialog
// procedure needs. Private to the layer.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "dialog_template.h"
#include "message_map.h"
#include "polite_text.h"
#include "windows_sdk.h"

class CDialogEx;

class DialogWindow {
 public:
  HWND hwnd = nullptr;
  int defaultButton = -1;                    // the template's default push button
  std::vector<int> liveControls;             // statics whose new texts are read out
  std::map<int, PoliteText> politeControls;  // of those, the ones told at a pace
  std::map<int, int> enterCommands;          // control id -> button id
  std::vector<UINT_PTR> timers;              // running, for their end with the window
  HWND toolTip = nullptr;                    // the controls' tips, made at the first
  bool ended = false;

  // WM_INITDIALOG: the dialog's OnInitDialog.
  static void InitDialog(CDialogEx& dialog);
  // Whether the dialog's message map has a click handler for button `id`.
  static bool HandlesClick(const CDialogEx& dialog, int id);
  // Whether the dialog's message map has a handler of that kind.
  static bool Handles(const CDialogEx& dialog, MessageKind kind);
};

// The in-memory DLGTEMPLATEEX of `tmpl`, "MS Shell Dlg" at its point size,
// geometry in dialog units as the template says.
std::vector<WORD> BuildDialogTemplate(const DialogTemplate& tmpl);

// Dialogs between DoModal and its end, oldest first. UI thread only.
std::vector<CDialogEx*>& OpenDialogs();
CDialogEx* TopDialog();

// Our UTF-16 strings are Windows' wide strings, unit for unit.
inline std::wstring Wide(std::u16string_view text) { return {text.begin(), text.end()}; }
inline std::u16string Utf16(std::wstring_view text) { return {text.begin(), text.end()}; }
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);
std::wstring WindowText(HWND window);
// A control's text as the program reads it: an address control's address
// dotted, each field's number ("0" for a blank one), like its Qt twin;
// otherwise the window text.
std::wstring ControlText(HWND control);
// The text of a list-view's first column heading.
std::u16string ListHeading(HWND list);
