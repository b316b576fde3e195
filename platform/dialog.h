// CDialogEx: a modal dialog built from a DialogTemplate, its controls
// addressed by numeric id. Control calls may come from any thread: from a
// worker thread the UI thread carries them out and the caller waits.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "afxdefs.h"
#include "dialog_template.h"
#include "list_ctrl.h"
#include "message_map.h"

class DialogWindow;  // the Qt side, private to the layer

class CDialogEx {
 public:
  // `parent` is the owner window (nullptr for a main window).
  explicit CDialogEx(const DialogTemplate& tmpl, CDialogEx* parent = nullptr);
  virtual ~CDialogEx();
  CDialogEx(const CDialogEx&) = delete;
  CDialogEx& operator=(const CDialogEx&) = delete;

  // UI thread only. Builds the window, calls OnInitDialog, runs it modally
  // until EndDialog; returns the EndDialog result.
  INT_PTR DoModal();
  void EndDialog(int result);

  int TemplateId() const { return template_.id; }
  const DialogTemplate& Template() const { return template_; }
  CDialogEx* Parent() const { return parent_; }

  // Program icon: resource `resourceId` of the executable's icons.
  void SetIcon(int resourceId, BOOL bigIcon);

  // Controls, by id. Texts are plain text, never markup.
  void SetDlgItemText(int id, std::u16string_view text);
  void SetDlgItemTextA(int id, std::string_view utf8);  // narrow text (UTF-8)
  std::u16string GetDlgItemText(int id) const;
  std::string GetDlgItemTextA(int id) const;  // narrow text (UTF-8)
  void EnableDlgItem(int id, BOOL enable);
  BOOL IsDlgItemEnabled(int id) const;
  void GotoDlgCtrl(int id);  // keyboard focus
  // The tip shown while the mouse rests on control `id`; empty: none.
  void SetDlgItemToolTip(int id, std::u16string_view text);
  // Enter with the focus in control `controlId` presses button `buttonId`
  // (otherwise the default push button, if the template has one). Enter
  // never ends the dialog; Escape is the cancel command (OnCancel).
  void SetEnterCommand(int controlId, int buttonId);
  CListCtrl GetListCtrl(int id);

  // Window timers: OnTimer(id) every `elapseMs` on the UI thread.
  BOOL SetTimer(UINT_PTR id, UINT elapseMs);
  BOOL KillTimer(UINT_PTR id);

  // A message box owned by this dialog. Returns IDOK or IDCANCEL.
  int MessageBox(std::u16string_view text, std::u16string_view caption, UINT type);

  // For the layer.
  DialogWindow* Window() const { return window_.get(); }
  void Dispatch(MessageKind kind, int id, UINT_PTR arg);

 protected:
  virtual BOOL OnInitDialog();
  virtual MessageMap GetMessageMap() const;
  // Default handling: WM_CLOSE ends the dialog with IDCANCEL; WM_TIMER does nothing.
  void OnClose();
  void OnTimer(UINT_PTR id);
  // The cancel command (Escape): ends the dialog with IDCANCEL, without the
  // close handler. A main window overrides it to do nothing.
  virtual void OnCancel();

 private:
  friend class DialogWindow;
  DialogTemplate template_;
  CDialogEx* parent_;
  std::unique_ptr<DialogWindow> window_;
};
