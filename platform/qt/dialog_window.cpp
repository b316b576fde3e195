#include "dialog_window.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimerEvent>
#include <limits>
#include <utility>

#include "accessible_controls.h"
#include "announcer.h"
#include "ip_address_edit.h"
#include "polite_text.h"

namespace {

constexpr const char* kIdProperty = "tesselControlId";
constexpr const char* kLiveProperty = "tesselLive";
constexpr const char* kFocusPolicyProperty = "tesselFocusPolicy";

// A disabled widget keeps its focus policy and its editable state in Qt, and
// assistive technology would still offer to focus and edit it.
void SetReachable(QWidget* widget, bool reachable) {
  QList<QWidget*> widgets = widget->findChildren<QWidget*>();
  widgets.prepend(widget);
  for (QWidget* w : widgets) {
    if (!reachable && !w->property(kFocusPolicyProperty).isValid()) {
      w->setProperty(kFocusPolicyProperty, static_cast<int>(w->focusPolicy()));
      w->setFocusPolicy(Qt::NoFocus);
    } else if (reachable && w->property(kFocusPolicyProperty).isValid()) {
      w->setFocusPolicy(static_cast<Qt::FocusPolicy>(w->property(kFocusPolicyProperty).toInt()));
      w->setProperty(kFocusPolicyProperty, QVariant());
    }
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setReadOnly(!reachable);
  }
}

// Dialog units from the dialog font, as the window system defines them: a
// horizontal unit is a quarter of the average character width, a vertical
// unit an eighth of the character height.
struct DialogUnits {
  int charWidth;
  int charHeight;
  int X(int du) const { return (du * charWidth + 2) / 4; }
  int Y(int du) const { return (du * charHeight + 4) / 8; }
};

DialogUnits UnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return {(width / 26 + 1) / 2, metrics.height()};
}

QFont DialogFont(int pointSize) {
  QFont font;
  font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(pointSize);
  return font;
}

QTableWidget* MakeListView(QWidget* parent, int rowHeight) {
  auto* list = new QTableWidget(0, 1, parent);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(rowHeight);
  list->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list->horizontalHeader()->setHighlightSections(false);
  list->horizontalHeader()->setStretchLastSection(false);
  list->setHorizontalHeaderItem(0, new QTableWidgetItem(QString()));
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectItems);
  list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list->setShowGrid(false);
  list->setWordWrap(false);
  list->setTabKeyNavigation(false);  // Tab leaves the list, as in any dialog
  list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  return list;
}

bool IsField(ControlKind kind) {
  return kind == ControlKind::Edit || kind == ControlKind::IpAddress ||
         kind == ControlKind::ListView;
}

// The label names its field for assistive technology (its buddy relation),
// by its words without the colon that ends them. An address control is
// named through its fields alone: a named control around a field of the same
// name is read twice.
void LinkLabel(QLabel* label, QWidget* field) {
  const QString name = SpokenName(label->text());
  label->setAccessibleName(name);
  if (auto* ip = dynamic_cast<IpAddressEdit*>(field)) {
    label->setBuddy(ip->Field(0));
    ip->SetAccessibleName(name);
    return;
  }
  label->setBuddy(field);
  if (qobject_cast<QLineEdit*>(field) != nullptr) field->setAccessibleName(name);
}

}  // namespace

int ControlId(const QWidget* widget) {
  const QVariant id = widget->property(kIdProperty);
  return id.isValid() ? id.toInt() : -1;
}

std::vector<CDialogEx*>& OpenDialogs() {
  static std::vector<CDialogEx*> dialogs;
  return dialogs;
}

CDialogEx* TopDialog() { return OpenDialogs().empty() ? nullptr : OpenDialogs().back(); }

QString ControlText(QWidget* control) {
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(control)) return button->text();
  if (auto* group = qobject_cast<QGroupBox*>(control)) return group->title();
  if (auto* ip = dynamic_cast<IpAddressEdit*>(control)) return ip->Text();
  if (auto* list = qobject_cast<QTableWidget*>(control)) {
    QTableWidgetItem* heading = list->horizontalHeaderItem(0);
    return heading ? heading->text() : QString();
  }
  return QString();
}

void SetControlText(QWidget* control, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(control)) {
    const QString before = label->text();
    label->setText(text);
    if (label->isVisible()) label->repaint();
    AnnounceStaticText(label, before, label->property(kLiveProperty).toBool());
    return;
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    edit->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    button->setText(text);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(text);
  } else if (auto* ip = dynamic_cast<IpAddressEdit*>(control)) {
    ip->SetText(text);
  }
  // Qt would only schedule the repaint for the next pass of the event loop.
  if (control->isVisible()) control->repaint();
}

DialogWindow::DialogWindow(Dispatcher dispatch, QWidget* parent)
    : QDialog(parent), dispatch_(std::move(dispatch)) {
  InstallAccessibleControls();
}

DialogWindow::~DialogWindow() { StopAllTimers(); }

void DialogWindow::Build(const DialogTemplate& tmpl) {
  Qt::WindowFlags flags = (tmpl.taskbarButton ? Qt::Window : Qt::Dialog) | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint;
  if (tmpl.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  setWindowFlags(flags);
  setWindowTitle(ToQString(tmpl.caption));
  setFont(DialogFont(tmpl.pointSize));
  const DialogUnits du = UnitsOf(font());
  setFixedSize(du.X(tmpl.cx), du.Y(tmpl.cy));
  focusOnDisable_ = tmpl.focusOnDisable;
  quietFocusOnDisable_ = tmpl.quietFocusOnDisable;

  QLabel* label = nullptr;  // the static text just before, a label for a field
  for (const ControlTemplate& c : tmpl.controls) {
    const QString text = ToQString(c.text);
    QWidget* widget = nullptr;
    QLabel* labelBefore = std::exchange(label, nullptr);
    switch (c.kind) {
      case ControlKind::Static:
        label = new QLabel(this);
        // Before any text: assistive technology may take its view of the
        // control at the first change.
        label->setProperty(kIdProperty, c.id);
        label->setProperty(kLiveProperty, c.live);
        label->setProperty(kPoliteIntervalProperty, c.politeIntervalMs);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setText(text);
        widget = label;
        break;
      case ControlKind::GroupBox:
        if (text.isEmpty()) {
          // An untitled group box is just its etched frame, whose top line
          // sits where a title's middle would be.
          auto* frame = new QFrame(this);
          frame->setFrameStyle(QFrame::Box | QFrame::Sunken);
          frame->setGeometry(du.X(c.x), du.Y(c.y) + du.charHeight / 2, du.X(c.cx),
                             du.Y(c.cy) - du.charHeight / 2);
          frame->lower();  // behind the texts it frames
          continue;
        }
        widget = new QGroupBox(text, this);
        break;
      case ControlKind::Edit: {
        auto* edit = new QLineEdit(this);
        edit->setProperty(kIdProperty, c.id);
        edit->setMaxLength(std::numeric_limits<int>::max());  // no limit of its own
        edit->setText(text);
        widget = edit;
        break;
      }
      case ControlKind::PushButton:
      case ControlKind::DefPushButton: {
        auto* button = new QPushButton(text, this);
        button->setAutoDefault(true);
        button->setDefault(c.kind == ControlKind::DefPushButton);
        if (c.kind == ControlKind::DefPushButton) defaultButton_ = c.id;
        const int id = c.id;
        connect(button, &QPushButton::clicked, this,
                [this, id] { dispatch_(MessageKind::Clicked, id, 0); });
        widget = button;
        break;
      }
      case ControlKind::ListView: {
        auto* list = MakeListView(this, du.charHeight + 4);
        // The keyboard's request reaches the list, the mouse's its viewport.
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
        widget = list;
        break;
      }
      case ControlKind::IpAddress:
        widget = new IpAddressEdit(this);
        break;
    }
    widget->setGeometry(du.X(c.x), du.Y(c.y), du.X(c.cx), du.Y(c.cy));
    widget->setProperty(kIdProperty, c.id);
    if (labelBefore != nullptr && IsField(c.kind)) LinkLabel(labelBefore, widget);
    if (c.id >= 0) controls_[c.id] = widget;
  }

  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // The first tab stop has the focus, unless OnInitDialog moves it.
  for (const ControlTemplate& c : tmpl.controls) {
    QWidget* widget = Control(c.id);
    if (widget && widget->isEnabled() && widget->focusPolicy() & Qt::TabFocus) {
      widget->setFocus(Qt::OtherFocusReason);
      break;
    }
  }
}

void DialogWindow::EnableControl(int id, bool enable) {
  QWidget* control = Control(id);
  if (control == nullptr) return;
  QWidget* focus = focusWidget();
  if (!enable && focus != nullptr && (focus == control || control->isAncestorOf(focus))) {
    QWidget* refuge = Control(focusOnDisable_);
    if (quietFocusOnDisable_) {
      focus->clearFocus();  // the keys go to the window itself
    } else if (refuge != nullptr && refuge != control && refuge->isEnabled()) {
      // Orca reads each focus move whole before the next text: the move is
      // told after what this handler has told (AnnounceWhenFree posts it
      // too), and after the handler, which may hold the UI thread a while.
      focus->clearFocus();
      QMetaObject::invokeMethod(
          refuge,
          [this, refuge] {
            if (focusWidget() == nullptr && refuge->isEnabled()) {
              refuge->setFocus(Qt::OtherFocusReason);
            }
          },
          Qt::QueuedConnection);
    }
  }
  control->setEnabled(enable);
  SetReachable(control, enable);
}

QWidget* DialogWindow::Control(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : it->second;
}

int DialogWindow::Run() {
  if (ended_) return result_;
  setWindowModality(parentWidget() ? Qt::WindowModal : Qt::NonModal);
  show();
  raise();
  activateWindow();
  QEventLoop loop;
  loop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  loop_ = nullptr;
  return result_;
}

void DialogWindow::Finish(int result) {
  if (ended_) return;
  ended_ = true;
  result_ = result;
  StopAllTimers();
  hide();
  if (loop_) loop_->quit();
}

bool DialogWindow::StartTimer(UINT_PTR id, UINT elapseMs) {
  StopTimer(id);
  const int qtId = startTimer(static_cast<int>(elapseMs), Qt::PreciseTimer);
  if (qtId == 0) return false;
  timers_[id] = qtId;
  return true;
}

bool DialogWindow::StopTimer(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return false;
  killTimer(it->second);
  timers_.erase(it);
  return true;
}

void DialogWindow::StopAllTimers() {
  for (const auto& [id, qtId] : timers_) killTimer(qtId);
  timers_.clear();
}

void DialogWindow::closeEvent(QCloseEvent* event) {
  event->ignore();
  if (!ended_) dispatch_(MessageKind::Close, 0, 0);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  if (widget == nullptr || ended_) return QDialog::eventFilter(watched, event);
  if (event->type() == QEvent::ContextMenu) {
    const auto* request = static_cast<QContextMenuEvent*>(event);
    CPoint point{-1, -1};
    if (request->reason() != QContextMenuEvent::Keyboard) {
      point = {request->globalPos().x(), request->globalPos().y()};
    }
    dispatch_(MessageKind::ContextMenu, ControlIdOf(widget), PackPoint(point));
    return true;
  }
  if (event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F10 &&
        (key->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
      dispatch_(MessageKind::ContextMenu, ControlIdOf(widget), PackPoint({-1, -1}));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void DialogWindow::reject() {
  if (!ended_) dispatch_(MessageKind::Cancel, 0, 0);
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
  if (enter && modifiers == Qt::NoModifier) {
    PressEnter();
    return;
  }
  QDialog::keyPressEvent(event);  // Escape: reject()
}

// A focused push button answers Enter itself (before it reaches us). Here:
// the focused control's own command, else the template's default button,
// else nothing. Enter never ends the dialog.
void DialogWindow::PressEnter() {
  int target = defaultButton_;
  const auto own = enterCommands_.find(ControlIdOf(focusWidget()));
  if (own != enterCommands_.end()) target = own->second;
  auto* button = qobject_cast<QAbstractButton*>(Control(target));
  if (button != nullptr && button->isEnabled() && button->isVisible()) button->click();
}

int DialogWindow::ControlIdOf(QWidget* widget) const {
  for (; widget != nullptr && widget != this; widget = widget->parentWidget()) {
    const QVariant id = widget->property(kIdProperty);
    if (id.isValid()) return id.toInt();
  }
  return -1;
}

void DialogWindow::timerEvent(QTimerEvent* event) {
  for (const auto& [id, qtId] : timers_) {
    if (qtId == event->timerId()) {
      dispatch_(MessageKind::Timer, 0, id);
      return;
    }
  }
  QDialog::timerEvent(event);
}
