/*
 * Runs a modal dialog on top of a DialogWindow: DoModal builds the window from the template, lets
 * OnInitDialog fill it and blocks in its event loop until EndDialog. Clicks, timers and closing
 * come back from the window through Dispatch. The item methods look their control up by id in
 * window_ inside UiCall. They do nothing, or return an empty or FALSE value, when the window or
 * the control does not exist, so before the first DoModal they have no effect.
 */
#include "dialog.h"

#include <QFile>
#include <QIcon>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

#include "dialog_window.h"
#include "message_box.h"
#include "ui_thread.h"

namespace {

// Gathers the sizes that exist as resources: id 128 is looked up as :/icons/128-16.png up to
// :/icons/128-256.png. With none found the icon is null.
QIcon LoadIcon(int resourceId) {
  QIcon icon;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    const QString path = QStringLiteral(":/icons/%1-%2.png").arg(resourceId).arg(size);
    if (QFile::exists(path)) icon.addFile(path, QSize(size, size));
  }
  return icon;
}

}  // namespace

CDialogEx::CDialogEx(const DialogTemplate& tmpl, CDialogEx* parent)
    : template_(tmpl), parent_(parent) {}

CDialogEx::~CDialogEx() = default;

INT_PTR CDialogEx::DoModal() {
  QWidget* parentWindow = parent_ != nullptr ? parent_->Window() : nullptr;
  window_ = std::make_unique<DialogWindow>(
      [this](MessageKind kind, int id, UINT_PTR arg) { Dispatch(kind, id, arg); }, parentWindow);
  window_->Build(template_);
  // Listed before OnInitDialog, so that TopDialog already returns this dialog while that runs.
  OpenDialogs().push_back(this);
  OnInitDialog();
  // Returns at once, without showing the window, when OnInitDialog has already called EndDialog.
  // window_ is kept after the loop, so control texts can still be read once DoModal has returned.
  const int result = window_->Run();
  auto& open = OpenDialogs();
  open.erase(std::remove(open.begin(), open.end(), this), open.end());
  return result;
}

void CDialogEx::EndDialog(int result) {
  UiCall([&] {
    if (window_) window_->Finish(result);
  });
}

void CDialogEx::SetIcon(int resourceId, BOOL bigIcon) {
  UiCall([&] {
    // One icon set serves both sizes here; the window system picks the size.
    (void)bigIcon;
    if (window_) window_->setWindowIcon(LoadIcon(resourceId));
  });
}

void CDialogEx::SetDlgItemText(int id, std::u16string_view text) {
  UiCall([&] {
    if (QWidget* w = window_ ? window_->Control(id) : nullptr) SetControlText(w, ToQString(text));
  });
}

void CDialogEx::SetDlgItemTextA(int id, std::string_view utf8) {
  UiCall([&] {
    if (QWidget* w = window_ ? window_->Control(id) : nullptr) {
      // A string_view need not end in a null character, so the length is passed along.
      SetControlText(w, QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
    }
  });
}

std::u16string CDialogEx::GetDlgItemText(int id) const {
  return UiCall([&] {
    QWidget* w = window_ ? window_->Control(id) : nullptr;
    return w ? ControlText(w).toStdU16String() : std::u16string();
  });
}

std::string CDialogEx::GetDlgItemTextA(int id) const {
  return UiCall([&] {
    QWidget* w = window_ ? window_->Control(id) : nullptr;
    return w ? ControlText(w).toStdString() : std::string();
  });
}

void CDialogEx::EnableDlgItem(int id, BOOL enable) {
  UiCall([&] {
    if (window_) window_->EnableControl(id, enable != FALSE);
  });
}

BOOL CDialogEx::IsDlgItemEnabled(int id) const {
  return UiCall([&] {
    QWidget* w = window_ ? window_->Control(id) : nullptr;
    return w && w->isEnabled() ? TRUE : FALSE;
  });
}

void CDialogEx::GotoDlgCtrl(int id) {
  UiCall([&] {
    QWidget* w = window_ ? window_->Control(id) : nullptr;
    if (w == nullptr) return;
    w->setFocus(Qt::TabFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->selectAll();
  });
}

void CDialogEx::SetDlgItemToolTip(int id, std::u16string_view text) {
  UiCall([&] {
    if (QWidget* w = window_ ? window_->Control(id) : nullptr) w->setToolTip(ToQString(text));
  });
}

void CDialogEx::SetEnterCommand(int controlId, int buttonId) {
  UiCall([&] {
    if (window_) window_->SetEnterCommand(controlId, buttonId);
  });
}

// The returned object finds its table by id on each call, so this dialog has to outlive it.
CListCtrl CDialogEx::GetListCtrl(int id) { return CListCtrl(this, id); }

BOOL CDialogEx::SetTimer(UINT_PTR id, UINT elapseMs) {
  // An id that is already running is restarted with the new interval.
  return UiCall([&] { return window_ && window_->StartTimer(id, elapseMs) ? TRUE : FALSE; });
}

BOOL CDialogEx::KillTimer(UINT_PTR id) {
  return UiCall([&] { return window_ && window_->StopTimer(id) ? TRUE : FALSE; });
}
