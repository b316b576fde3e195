// The Qt window behind a CDialogEx. Private to the layer. It knows nothing
// of the dialog class: clicks, timers and the close box reach the dialog's
// message map through the dispatcher it is given.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <map>
#include <vector>

#include "afxdefs.h"
#include "dialog_template.h"
#include "message_map.h"

class CDialogEx;
class QEventLoop;

class DialogWindow : public QDialog {
 public:
  using Dispatcher = std::function<void(MessageKind kind, int id, UINT_PTR arg)>;
  DialogWindow(Dispatcher dispatch, QWidget* parent);
  ~DialogWindow() override;

  void Build(const DialogTemplate& tmpl);
  QWidget* Control(int id) const;
  int Run();  // the modal loop, until Finish
  void Finish(int result);
  bool Ended() const { return ended_; }

  // A disabled control can be neither focused nor edited, also not through
  // assistive technology; the keyboard leaves it for the template's
  // focusOnDisable control, on the next pass of the event loop (or for the
  // window itself, with quietFocusOnDisable).
  void EnableControl(int id, bool enable);

  bool StartTimer(UINT_PTR id, UINT elapseMs);
  bool StopTimer(UINT_PTR id);

  // Enter with the focus in control `controlId` presses button `buttonId`.
  void SetEnterCommand(int controlId, int buttonId) { enterCommands_[controlId] = buttonId; }

 protected:
  // A list's context menu, by the mouse, the context-menu key or Shift+F10.
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void reject() override;  // Escape: the dialog's cancel command
  void timerEvent(QTimerEvent* event) override;

 private:
  void StopAllTimers();
  void PressEnter();
  int ControlIdOf(QWidget* widget) const;  // the control holding `widget`, or -1

  Dispatcher dispatch_;
  std::map<int, QWidget*> controls_;
  std::map<UINT_PTR, int> timers_;    // our id -> Qt timer id
  std::map<int, int> enterCommands_;  // control id -> button id
  int defaultButton_ = -1;            // the template's default push button
  int focusOnDisable_ = -1;
  bool quietFocusOnDisable_ = false;
  QEventLoop* loop_ = nullptr;
  bool ended_ = false;
  int result_ = IDCANCEL;
};

// The id of the control `widget` is (not of its parts), or -1.
int ControlId(const QWidget* widget);

// Dialogs between DoModal and its end, oldest first. UI thread only.
std::vector<CDialogEx*>& OpenDialogs();
CDialogEx* TopDialog();

// Plain text of any control kind, and setting it. A text set on a shown
// control is drawn at once: the program may sleep or send on this thread
// right after, and the user must see it meanwhile.
QString ControlText(QWidget* control);
void SetControlText(QWidget* control, const QString& text);

// Every code unit kept: QString::fromUtf16 would read a leading U+FEFF or
// U+FFFE as a byte order mark. (QString::toStdU16String keeps them all too.)
inline QString ToQString(std::u16string_view text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}
