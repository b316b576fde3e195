// Dialog templates as data: what a resource script would declare.
#pragma once

#include <string>
#include <vector>

enum class ControlKind {
  Static,  // left-aligned static text
  GroupBox,
  Edit,  // single line, automatic horizontal scroll
  PushButton,
  DefPushButton,  // answers Enter
  ListView,       // report style, one column
  IpAddress,      // four fields of 0..255
};

// A static text just before an edit, an IP address control or a list view
// is that control's label: assistive technology names the control by it.
struct ControlTemplate {
  int id = -1;  // -1 for controls the code never addresses
  ControlKind kind = ControlKind::Static;
  std::u16string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  // A static text whose every new text a screen reader reads out, wherever
  // the keyboard is (a status line).
  bool live = false;
  // A live text told politely: at most once per this many milliseconds, the
  // latest when the time is up, and never over another live text of its
  // window just told (live_throttle.h). 0: each new text at once.
  int politeIntervalMs = 0;
};

struct DialogTemplate {
  int id = 0;
  std::u16string caption;
  int pointSize = 9;   // of the dialog font
  int cx = 0, cy = 0;  // dialog units
  bool minimizeBox = false;
  bool taskbarButton = false;
  std::vector<ControlTemplate> controls;  // creation and tab order
  // The control that takes the keyboard when the focused control is
  // disabled, so that the focus never moves on to a button that ends
  // something (-1: the window system's choice).
  int focusOnDisable = -1;
  // Linux: the window itself keeps the keyboard then, on no control. Orca
  // reads a focus move whole before any later text, and would read the
  // control that takes it ahead of what comes next; Windows screen readers
  // cut a focus read short for a new one, so there focusOnDisable holds.
  bool quietFocusOnDisable = false;
};
