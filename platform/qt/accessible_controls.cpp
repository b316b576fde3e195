/*
 * Supplies the accessible interfaces for labels and line edits inside a DialogWindow, and reports
 * changes of static text. Once InstallAccessibleControls has registered Factory, Qt calls it when
 * it needs an interface for an object, and a null result leaves that object to Qt's own classes.
 * The interface classes keep no copy of the text but read the widget at each call, so they cannot
 * go stale. AnnounceStaticText is a separate path: it sends a text event for a real change and,
 * for a live label, passes the text on to be read out.
 */
#include "accessible_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>

#include "announcer.h"
#include "dialog_window.h"
#include "polite_text.h"

namespace {

class StaticTextAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit StaticTextAccessible(QLabel* label)
      : QAccessibleWidget(label, QAccessible::StaticText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // The caller gets a void pointer and casts it straight to the requested interface. With
    // several base classes the address differs for each, so the static_cast must come first;
    // returning plain this would hand out the wrong base.
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text type) const override {
    // An accessible name set on the widget wins; only without one does the label's own text serve
    // as its name.
    if (type == QAccessible::Name && widget()->accessibleName().isEmpty()) return Text();
    return QAccessibleWidget::text(type);
  }

  QString text(int startOffset, int endOffset) const override {
    // The end offset is exclusive, while mid takes a length: offsets 2 and 5 give three
    // characters, those at 2, 3 and 4.
    return Text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Text().size()); }
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
  }
  // A static text has no caret and no selection here, so the queries give fixed answers and the
  // calls that would change either do nothing.
  int selectionCount() const override { return 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  // Reports the whole text as a single run without attributes, so a client that walks from run to
  // run is done after one step.
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

 private:
  QString Text() const { return static_cast<const QLabel*>(widget())->text(); }
};

// An edit, or a field of an address control.
class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
 public:
  explicit EditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    // Qt's bridge calls a control editable whenever it has this interface.
    if (type == QAccessible::EditableTextInterface) {
      return Editable() ? static_cast<QAccessibleEditableTextInterface*>(this) : nullptr;
    }
    return QAccessibleWidget::interface_cast(type);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Follows the same test as interface_cast and replaceText, so the state, the offered interface
    // and the accepted edits agree. A disabled edit therefore counts as read-only too.
    state.editable = Editable();
    state.readOnly = !state.editable;
    state.selectableText = true;
    return state;
  }

  QString text(QAccessible::Text type) const override {
    if (type == QAccessible::Value) return Edit()->text();
    return QAccessibleWidget::text(type);
  }

  // Qt finds a field's label only among the field's siblings; the label of
  // an address control is beside the control, not beside its field.
  QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    auto relations = QAccessibleWidget::relations(match);
    // A field placed directly in the window has its label as a sibling, which the base class has
    // already found; searching again would list that label twice. A query that does not ask for
    // labels ends here too.
    if (!(match & QAccessible::Label) || widget()->parentWidget() == widget()->window()) {
      return relations;
    }
    for (QLabel* label : widget()->window()->findChildren<QLabel*>()) {
      // The buddy pointer alone ties a label to this field, wherever in the window the label sits.
      if (label->buddy() != widget()) continue;
      if (QAccessibleInterface* other = QAccessible::queryAccessibleInterface(label)) {
        relations.append({other, QAccessible::Label});
      }
    }
    return relations;
  }

  QString text(int startOffset, int endOffset) const override {
    return Edit()->text().mid(startOffset, endOffset - startOffset);
  }
  int characterCount() const override { return static_cast<int>(Edit()->text().size()); }
  void selection(int, int* startOffset, int* endOffset) const override {
    *startOffset = *endOffset = 0;
    // Without a selection selectionStart() is -1, so the method leaves here with both offsets at
    // 0.
    if (!Edit()->hasSelectedText()) return;
    *startOffset = Edit()->selectionStart();
    *endOffset = *startOffset + static_cast<int>(Edit()->selectedText().size());
  }
  int selectionCount() const override { return Edit()->hasSelectedText() ? 1 : 0; }
  // A line edit holds one selection at most, so adding one replaces the current one.
  void addSelection(int startOffset, int endOffset) override {
    setSelection(0, startOffset, endOffset);
  }
  void removeSelection(int) override { Edit()->deselect(); }
  void setSelection(int, int startOffset, int endOffset) override {
    // QLineEdit wants a start and a length: offsets 2 to 5 become setSelection(2, 3).
    Edit()->setSelection(startOffset, endOffset - startOffset);
  }
  int cursorPosition() const override { return Edit()->cursorPosition(); }
  void setCursorPosition(int position) override { Edit()->setCursorPosition(position); }
  QRect characterRect(int) const override { return {}; }
  int offsetAtPoint(const QPoint& point) const override {
    // The point comes in screen coordinates, while the edit expects its own.
    return Edit()->cursorPositionAt(Edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* startOffset, int* endOffset) const override {
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
  }

  void deleteText(int startOffset, int endOffset) override {
    replaceText(startOffset, endOffset, QString());
  }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  // Deletion and insertion both end here, as a replacement by an empty text and as a replacement
  // of an empty range. On "abcd", offsets 1 to 3 with "x" give "axd". The test is repeated because
  // a client may still hold the interface from before the edit was disabled.
  void replaceText(int startOffset, int endOffset, const QString& text) override {
    if (!Editable()) return;
    QString value = Edit()->text();
    value.replace(startOffset, endOffset - startOffset, text);
    Edit()->setText(value);
  }

 private:
  QLineEdit* Edit() const { return static_cast<QLineEdit*>(widget()); }
  bool Editable() const { return Edit()->isEnabled() && !Edit()->isReadOnly(); }
};

// Qt calls this with the object's class name and then with those of its base classes, until a
// factory returns an interface. A class derived from QLabel or QLineEdit is therefore matched as
// well, once its base's name comes up.
QAccessibleInterface* Factory(const QString& className, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (widget == nullptr || dynamic_cast<DialogWindow*>(widget->window()) == nullptr) {
    return nullptr;  // a message box, say
  }
  // Comes before the class name tests because the announcer is a plain QWidget, known by its
  // object name.
  if (QAccessibleInterface* announcer = AnnouncerAccessible(object)) return announcer;
  // A label of a field (no id) keeps Qt's, which tells the field it labels.
  if (className == QLatin1String("QLabel") && ControlId(widget) >= 0) {
    return new StaticTextAccessible(static_cast<QLabel*>(widget));
  }
  // Also the fields of an address control.
  if (className == QLatin1String("QLineEdit")) {
    return new EditAccessible(static_cast<QLineEdit*>(widget));
  }
  return nullptr;
}

}  // namespace

void InstallAccessibleControls() {
  // The static initializer runs once, so repeated calls register Factory a single time. The comma
  // expression is there because installFactory returns nothing.
  static const bool installed = (QAccessible::installFactory(&Factory), true);
  (void)installed;
}

void AnnounceStaticText(QLabel* label, const QString& before, bool live) {
  // The caller must take the old text before it sets the new one; setting the same text again
  // tells nothing.
  if (label->text() == before) return;
  QAccessibleTextUpdateEvent event(label, 0, before, label->text());
  QAccessible::updateAccessibility(&event);
  if (!live) return;
  // A polite label leaves through its own path, so its text is not also read out at once below.
  if (label->property(kPoliteIntervalProperty).toInt() > 0) {
    AnnouncePolitely(label);
    return;
  }
  AnnounceWhenFree(label, SpokenText(label->text()));
  HoldPoliteTexts(label->window());  // so that none of them cuts this one short
}
