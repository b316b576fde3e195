// Dialog templates in memory, as the resource compiler would lay out a
// DIALOGEX: header, caption, font, then each control DWORD-aligned.
#include "dialog_window.h"

namespace {

constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

class TemplateWriter {
 public:
  void Word(WORD w) { words_.push_back(w); }
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  void String(std::wstring_view text) {
    for (wchar_t c : text) Word(static_cast<WORD>(c));
    Word(0);
  }
  void AlignDword() {
    if (words_.size() % 2 != 0) Word(0);
  }
  std::vector<WORD> Take() { return std::move(words_); }

 private:
  std::vector<WORD> words_;
};

struct ControlClass {
  WORD atom = 0;              // a predefined class, or 0
  const wchar_t* name = L"";  // else its name
  DWORD style = 0;
};

ControlClass ClassOf(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
      return {kStaticClass, L"", SS_LEFT | WS_GROUP};
    case ControlKind::GroupBox:
      // Controls before it in the template lie above it (the first control
      // is on top, as the dialog manager makes them). Where one overlaps its
      // edge, its painting, which fills its rectangle under Wine, must not
      // cover that control: the server's buttons reach 2 units into the
      // status bar's frame.
      return {kButtonClass, L"", BS_GROUPBOX | WS_CLIPSIBLINGS};
    case ControlKind::Edit:
      return {kEditClass, L"", ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP};
    case ControlKind::PushButton:
      return {kButtonClass, L"", BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::DefPushButton:
      return {kButtonClass, L"", BS_DEFPUSHBUTTON | WS_TABSTOP};
    case ControlKind::ListView:
      return {0, WC_LISTVIEWW, LVS_REPORT | LVS_ALIGNLEFT | WS_BORDER | WS_TABSTOP};
    case ControlKind::IpAddress:
      return {0, WC_IPADDRESSW, WS_TABSTOP};
  }
  return {};
}

}  // namespace

std::vector<WORD> BuildDialogTemplate(const DialogTemplate& tmpl) {
  TemplateWriter out;
  out.Word(1);       // dlgVer
  out.Word(0xFFFF);  // signature: DLGTEMPLATEEX
  out.Dword(0);      // helpID
  out.Dword(tmpl.taskbarButton ? WS_EX_APPWINDOW : 0);
  out.Dword(DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU |
            (tmpl.minimizeBox ? WS_MINIMIZEBOX : 0));
  out.Word(static_cast<WORD>(tmpl.controls.size()));
  out.Word(0);  // x, y: centred (DS_CENTER)
  out.Word(0);
  out.Word(static_cast<WORD>(tmpl.cx));
  out.Word(static_cast<WORD>(tmpl.cy));
  out.Word(0);  // no menu
  out.Word(0);  // the dialog class
  out.String(Wide(tmpl.caption));
  out.Word(static_cast<WORD>(tmpl.pointSize));
  out.Word(FW_NORMAL);
  out.Word(MAKEWORD(FALSE, DEFAULT_CHARSET));  // italic, charset
  out.String(L"MS Shell Dlg");

  for (const ControlTemplate& control : tmpl.controls) {
    const ControlClass cls = ClassOf(control.kind);
    out.AlignDword();
    out.Dword(0);  // helpID
    out.Dword(0);  // exStyle
    out.Dword(WS_CHILD | WS_VISIBLE | cls.style);
    out.Word(static_cast<WORD>(control.x));
    out.Word(static_cast<WORD>(control.y));
    out.Word(static_cast<WORD>(control.cx));
    out.Word(static_cast<WORD>(control.cy));
    out.Dword(static_cast<DWORD>(control.id));
    if (cls.atom != 0) {
      out.Word(0xFFFF);
      out.Word(cls.atom);
    } else {
      out.String(cls.name);
    }
    out.String(Wide(control.text));
    out.Word(0);  // no creation data
  }
  return out.Take();
}
