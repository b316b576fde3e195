#include "message_box.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "announcer.h"
#include "dialog.h"
#include "dialog_window.h"
#include "message_box_registry.h"
#include "thread.h"
#include "ui_thread.h"

namespace {

struct OpenBox {
  MessageBoxInfo info;
  QPointer<QMessageBox> box;
  bool answered = false;
};

// UI thread only. The boxes shown so far, and the beeps, are kept only once
// the test driver has asked for them.
struct Registry {
  int nextSerial = 1;
  std::vector<OpenBox> open;
  bool recording = false;
  std::vector<MessageBoxInfo> history;
};
Registry& Boxes() {
  static Registry registry;
  return registry;
}

std::mutex gBeepMutex;
bool gRecordingBeeps = false;
std::vector<UINT> gBeeps;

// Qt sizes a box to its lines and leaves the caption only a little more than
// its own width, but a window manager's title bar also holds the icon and
// about three buttons, each about as wide as the bar is high, and keeps a
// margin around the caption; it cuts the caption of a narrower box to «结…».
// Title bars are often drawn bold.
int CaptionRoom(const QString& caption) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int bar = metrics.height() + 6;  // a title bar's height around a line
  return metrics.horizontalAdvance(caption) + 4 * bar /* icon, buttons */ + 2 * bar /* margins */;
}

// A box at least as wide as its caption needs. Qt fixes a box's size to its
// layout's minimum on show and on each layout change, so the room goes into
// that minimum, as the least width of the button row (it spans the box): the
// box has its final size before it is mapped. A box resized on the screen
// asks the window manager to put it where Qt last saw it, and while the
// manager frames a window Qt can see it at the frame's first spot, the
// screen's corner.
class CaptionedBox : public QMessageBox {
 public:
  CaptionedBox(Icon icon, const QString& caption, const QString& text, StandardButtons buttons,
               QWidget* parent)
      : QMessageBox(icon, caption, text, buttons, parent) {
    LeaveCaptionRoom();
  }

 protected:
  // Ctrl+C copies the box as a Windows box does: caption, text and buttons
  // between dashed lines, as plain text.
  void keyPressEvent(QKeyEvent* event) override {
    if (!event->matches(QKeySequence::Copy)) {
      QMessageBox::keyPressEvent(event);
      return;
    }
    const QString rule = QStringLiteral("---------------------------\n");
    QString buttons;
    for (QAbstractButton* button : this->buttons()) {
      buttons += button->text().remove(QLatin1Char('&')) + QStringLiteral("   ");
    }
    QGuiApplication::clipboard()->setText(rule + windowTitle() + u'\n' + rule + text() + u'\n' +
                                          rule + buttons + u'\n' + rule);
    event->accept();
  }

  bool event(QEvent* event) override {
    switch (event->type()) {
      case QEvent::WindowTitleChange:
      case QEvent::ApplicationFontChange:
        LeaveCaptionRoom();
        break;
      default:
        break;
    }
    return QMessageBox::event(event);
  }

 private:
  void LeaveCaptionRoom() {
    auto* row = findChild<QDialogButtonBox*>();
    if (row == nullptr) return;
    int room = CaptionRoom(windowTitle());
    if (const QScreen* where = screen()) room = std::min(room, where->availableGeometry().width());
    if (const QLayout* grid = layout()) {
      const QMargins margins = grid->contentsMargins();
      room -= margins.left() + margins.right();
    }
    row->setMinimumWidth(std::max(room, 0));
  }
};

QMessageBox* MakeBox(CDialogEx* owner, std::u16string_view text, std::u16string_view caption,
                     UINT type, QWidget* parent) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (type & MB_ICONMASK) {
    case MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case MB_ICONEXCLAMATION:
      icon = QMessageBox::Warning;
      break;
    case MB_ICONINFORMATION:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  const bool okCancel = (type & MB_TYPEMASK) == MB_OKCANCEL;
  auto* box =
      new CaptionedBox(icon, ToQString(caption), ToQString(text),
                       okCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, parent);
  // A box is answered or closed, never minimised or maximised.
  box->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                      Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  box->setTextFormat(Qt::PlainText);
  // Read without the colon that may end the caption («结果如下:»).
  box->setAccessibleName(SpokenName(ToQString(caption)));
  // Its text for the ear: the results' «(票数:1)» read as words, not marks.
  if (auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
    label->setAccessibleName(SpokenText(ToQString(text)));
  }
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(okCancel ? QMessageBox::Cancel : QMessageBox::Ok);

  Registry& registry = Boxes();
  OpenBox entry;
  entry.info.serial = registry.nextSerial++;
  entry.info.text = std::u16string(text);
  entry.info.caption = std::u16string(caption);
  entry.info.icon = type & MB_ICONMASK;
  entry.info.buttons = type & MB_TYPEMASK;
  entry.info.ownerTemplateId = owner ? owner->TemplateId() : 0;
  entry.box = box;
  registry.open.push_back(entry);
  if (registry.recording) registry.history.push_back(entry.info);
  return box;
}

void Unregister(QMessageBox* box) {
  auto& open = Boxes().open;
  std::erase_if(open, [box](const OpenBox& entry) { return entry.box == box; });
}

int ResultOf(QMessageBox* box) {
  return box->clickedButton() == box->button(QMessageBox::Cancel) ? IDCANCEL : IDOK;
}

// A box shown for a worker thread: no owner, the windows stay usable.
struct WorkerBox {
  std::mutex mutex;
  std::condition_variable closed;
  bool done = false;
  int result = IDOK;
  QPointer<QMessageBox> box;  // UI thread only
};

int ShowForWorker(std::u16string_view text, std::u16string_view caption, UINT type) {
  if (StopRequested()) return IDCANCEL;  // a worker being stopped shows nothing more
  auto state = std::make_shared<WorkerBox>();
  const std::u16string textCopy(text);
  const std::u16string captionCopy(caption);
  const bool shown = RunOnUiThread([state, textCopy, captionCopy, type] {
    QMessageBox* box = MakeBox(nullptr, textCopy, captionCopy, type, nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    QObject::connect(box, &QMessageBox::finished, box, [state, box] {
      Unregister(box);
      {
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->result = ResultOf(box);
      }
      state->closed.notify_all();
    });
    state->box = box;
    box->show();
  });
  if (!shown) return IDOK;  // the program is ending
  std::unique_lock lock(state->mutex);
  while (!state->done) {
    if (state->closed.wait_for(lock, std::chrono::milliseconds(20), [&] { return state->done; }))
      break;
    if (StopRequested()) {
      // The thread is being stopped: the box goes with it.
      PostToUiThread([state] {
        if (state->box) state->box->close();
      });
      return IDCANCEL;
    }
  }
  return state->result;
}

}  // namespace

int MessageBox(CDialogEx* owner, std::u16string_view text, std::u16string_view caption, UINT type) {
  if (!IsUiThread()) return ShowForWorker(text, caption, type);
  // The dialog's window exists from OnInitDialog on, hidden until then: a
  // start-up failure's box is owned by it all the same.
  QWidget* parent = owner ? owner->Window() : nullptr;
  std::unique_ptr<QMessageBox> box(MakeBox(parent ? owner : nullptr, text, caption, type, parent));
  box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
  box->exec();
  Unregister(box.get());
  return ResultOf(box.get());
}

int AfxMessageBox(std::u16string_view text) {
  CDialogEx* owner = IsUiThread() ? TopDialog() : nullptr;
  return MessageBox(owner, text, ProgramName(), MB_OK | MB_ICONEXCLAMATION);
}

void MessageBeep(UINT type) {
  {
    std::lock_guard lock(gBeepMutex);
    if (gRecordingBeeps) gBeeps.push_back(type);
  }
  PostToUiThread([] { QApplication::beep(); });
}

std::u16string ProgramName() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return u"";
  return exe.stem().u16string();
}

std::vector<MessageBoxInfo> OpenMessageBoxInfos() {
  std::vector<MessageBoxInfo> infos;
  for (const OpenBox& entry : Boxes().open) {
    if (!entry.answered && entry.box) infos.push_back(entry.info);
  }
  return infos;
}

void RecordMessageBoxes() {
  Registry& registry = Boxes();
  registry.recording = true;
  registry.history.clear();
  std::lock_guard lock(gBeepMutex);
  gRecordingBeeps = true;
  gBeeps.clear();
}

std::vector<MessageBoxInfo> MessageBoxInfoHistory() { return Boxes().history; }

bool AnswerMessageBox(int serial, int button) {
  for (OpenBox& entry : Boxes().open) {
    if (entry.info.serial != serial || entry.answered || !entry.box) continue;
    entry.answered = true;
    QAbstractButton* target =
        entry.box->button(button == IDCANCEL ? QMessageBox::Cancel : QMessageBox::Ok);
    if (target == nullptr) target = entry.box->button(QMessageBox::Ok);
    QPointer<QAbstractButton> guarded(target);
    // Pressed from the event loop, as a user's click would be.
    QMetaObject::invokeMethod(
        target,
        [guarded] {
          if (guarded) guarded->click();
        },
        Qt::QueuedConnection);
    return true;
  }
  return false;
}

bool MessageBoxClosed(int serial) {
  for (const OpenBox& entry : Boxes().open) {
    if (entry.info.serial == serial) return !entry.box || !entry.box->isVisible();
  }
  return true;
}

std::vector<UINT> BeepLog() {
  std::lock_guard lock(gBeepMutex);
  return gBeeps;
}
