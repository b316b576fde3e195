// The Qt window behind a CDialogEx. Private to the layer.
#pragma once

#include <QDialog>
#include <QString>
#include <map>
#include <vector>

#include "afxdefs.h"
#include "dialog_template.h"

class CDialogEx;
class QEventLoop;

class DialogWindow : public QDialog {
 public:
  DialogWindow(CDialogEx* owner, QWidget* parent);
  ~DialogWindow() override;

  void Build(const DialogTemplate& tmpl);
  QWidget* Control(int id) const;
  int Run();  // the modal loop, until Finish
  void Finish(int result);
  bool Ended() const { return ended_; }

  bool StartTimer(UINT_PTR id, UINT elapseMs);
  bool StopTimer(UINT_PTR id);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void reject() override;  // Escape: the cancel command, without the close handler
  void timerEvent(QTimerEvent* event) override;

 private:
  void StopAllTimers();

  CDialogEx* owner_;
  std::map<int, QWidget*> controls_;
  std::map<UINT_PTR, int> timers_;  // our id -> Qt timer id
  QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  int result_ = IDCANCEL;
};

// Dialogs between DoModal and its end, oldest first. UI thread only.
std::vector<CDialogEx*>& OpenDialogs();
CDialogEx* TopDialog();

// Plain text of any control kind, and setting it.
QString ControlText(QWidget* control);
void SetControlText(QWidget* control, const QString& text);

inline QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
