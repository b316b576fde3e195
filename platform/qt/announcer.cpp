/*
 * Reads texts out through a sizeless child widget, one per window, whose accessible name is the
 * text to be read. Announce and AnnounceWhenFree both check the window first and then go through
 * Tell, which stores the text, sends the name change and reports the widget as shown.
 * AnnouncerAccessible gives that widget its notification role, and relies on the object name that
 * AnnouncerOf assigns.
 */
#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMetaObject>
#include <QVariantMap>
#include <QWidget>

#include "spoken_name.h"

namespace {

constexpr const char* kAnnouncerName = "tessel-announcer";
constexpr const char* kTextProperty = "tesselAnnouncement";

class AnnouncerAccessibleImpl : public QAccessibleWidget {
 public:
  explicit AnnouncerAccessibleImpl(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Notification) {}

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Name) return widget()->property(kTextProperty).toString();
    return {};
  }
  // Read as the program's own, not as a part of its window: a screen
  // reader would name the window before each announcement.
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(qApp);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.invisible = false;  // it has no size, but it is there to be read
    state.offscreen = false;
    return state;
  }
};

QWidget* AnnouncerOf(QWidget* window) {
  // Direct children only: a dialog opened with this window as its parent is also in its object
  // tree, and a deep search could return that dialog's announcer.
  auto* announcer =
      window->findChild<QWidget*>(QLatin1String(kAnnouncerName), Qt::FindDirectChildrenOnly);
  if (announcer != nullptr) return announcer;
  // Named before it joins the window, where assistive technology may see it.
  announcer = new QWidget;
  announcer->setObjectName(QLatin1String(kAnnouncerName));
  announcer->setParent(window);
  announcer->setFocusPolicy(Qt::NoFocus);
  announcer->setGeometry(0, 0, 0, 0);
  // A widget that joins a window already on the screen stays hidden until it is shown. The window
  // owns it from setParent on and deletes it.
  announcer->show();
  return announcer;
}

}  // namespace

// The std::u16string argument selects the overload from spoken_name.h; passing the QString on
// would call this function again.
QString SpokenName(const QString& text) {
  return QString::fromStdU16String(SpokenName(text.toStdU16String()));
}

QString SpokenText(const QString& text) {
  return QString::fromStdU16String(SpokenText(text.toStdU16String()));
}

void SendNameChange(QWidget* widget, const QString& name) {
  if (!QAccessible::isActive()) return;
  // Qt's bridge talks to the accessibility bus on the connection it names so.
  QDBusConnection bus(QStringLiteral("a11y"));
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
  // Without the bridge's connection, or an interface to take the id from, the change is dropped
  // silently.
  if (!bus.isConnected() || accessible == nullptr) return;
  const QString path = QStringLiteral("/org/a11y/atspi/accessible/") +
                       QString::number(QAccessible::uniqueId(accessible));
  QDBusMessage signal = QDBusMessage::createSignal(
      path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
  // These arguments marshal as siiva{sv}. The QDBusVariant wrapper makes the name a variant;
  // without it the name would travel as a plain string and the signature would not match.
  signal << QStringLiteral("accessible-name") << 0 << 0 << QVariant::fromValue(QDBusVariant(name))
         << QVariantMap();
  bus.send(signal);
}

namespace {

bool Announceable(QWidget* window, const QString& text) {
  return !text.isEmpty() && QAccessible::isActive() && window->isActiveWindow();
}

void Tell(QWidget* window, const QString& text) {
  QWidget* announcer = AnnouncerOf(window);
  // The text must be in place before the events go out, since a screen reader answers them by
  // asking for the name. The widget itself stays shown throughout; the event alone makes each text
  // a new notification.
  announcer->setProperty(kTextProperty, text);
  // The screen reader may have kept the earlier text.
  SendNameChange(announcer, text);
  QAccessibleEvent shown(announcer, QAccessible::ObjectShow);
  QAccessible::updateAccessibility(&shown);
}

}  // namespace

void Announce(QWidget* widget, const QString& text) {
  QWidget* window = widget->window();
  if (Announceable(window, text)) Tell(window, text);
}

void AnnounceWhenFree(QWidget* widget, const QString& text) {
  QWidget* window = widget->window();
  if (!Announceable(window, text)) return;
  // The window is the call's context object: if it is destroyed before the queue is reached, Qt
  // drops the call and the captured pointer is not used. The text is captured by value, so it is
  // told as it was at the call, even if the window is no longer active by then.
  QMetaObject::invokeMethod(
      window, [window, text] { Tell(window, text); }, Qt::QueuedConnection);
}

QAccessibleInterface* AnnouncerAccessible(QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || widget->objectName() != QLatin1String(kAnnouncerName)) return nullptr;
  return new AnnouncerAccessibleImpl(widget);
}
