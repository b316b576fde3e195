/*
 * Builds an IPv4 entry from four line edits with dots between them and makes them act as one
 * control. Typed digits pass the validator and then OnEdited, which caps the value and moves on
 * after three digits. eventFilter sees the fields' keys before they do and handles the dot and the
 * moves across field borders. Both move the keyboard through FocusField. current_ follows the
 * focus, also when a click moves it, and SetText returns it to the first field.
 */
#include "ip_address_edit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

IpAddressEdit::IpAddressEdit(QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(2, 0, 2, 0);
  layout->setSpacing(0);
  // Limits the length, not the value: 999 can be typed, and OnEdited then brings it down to 255.
  auto* validator = new QRegularExpressionValidator(QRegularExpression("[0-9]{0,3}"), this);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) {
      auto* dot = new QLabel(QStringLiteral("."), this);
      dot->setTextFormat(Qt::PlainText);
      layout->addWidget(dot);
    }
    auto* field = new QLineEdit(this);
    field->setFrame(false);
    field->setAlignment(Qt::AlignCenter);
    field->setValidator(validator);
    field->installEventFilter(this);
    // One tab stop for the whole control, as users of such a control expect.
    field->setFocusPolicy(i == 0 ? Qt::StrongFocus : Qt::ClickFocus);
    // textEdited, unlike textChanged, is not emitted by setText, so neither SetText nor the cap in
    // OnEdited triggers OnEdited again.
    connect(field, &QLineEdit::textEdited, this, [this, i] { OnEdited(i); });
    layout->addWidget(field, 1);
    fields_[static_cast<std::size_t>(i)] = field;
  }
  // A tab stop of its own, so that it can be the dialog's first one.
  setFocusPolicy(Qt::StrongFocus);
  setFocusProxy(fields_[0]);
}

// Going through numbers turns a blank field into 0 and drops leading zeros: a field holding "010"
// reads 10.
QString IpAddressEdit::Text() const {
  QStringList parts;
  for (QLineEdit* field : fields_) parts << QString::number(field->text().toInt());
  return parts.join(QLatin1Char('.'));
}

// Parts that are missing or not numbers leave their field blank, and parts after the fourth are
// ignored: "300.x.5" fills in 255, blank, 5, blank.
void IpAddressEdit::SetText(const QString& dotted) {
  const QStringList parts = dotted.split(QLatin1Char('.'));
  for (int i = 0; i < 4; ++i) {
    QString part = i < parts.size() ? parts[i].trimmed() : QString();
    bool ok = false;
    int value = part.toInt(&ok);
    fields_[static_cast<std::size_t>(i)]->setText(ok ? QString::number(std::min(value, 255))
                                                     : QString());
  }
  // A new address is edited from its first field.
  const bool hadFocus = CurrentField()->hasFocus();
  current_ = 0;
  if (hadFocus) FocusField(0);
}

void IpAddressEdit::FocusField(int index) {
  current_ = index;
  QLineEdit* field = fields_[static_cast<std::size_t>(index)];
  field->setFocus(Qt::OtherFocusReason);
  field->selectAll();
}

void IpAddressEdit::SetAccessibleName(const QString& name) {
  for (QLineEdit* field : fields_) field->setAccessibleName(name);
}

int IpAddressEdit::IndexOf(QObject* field) const {
  for (int i = 0; i < 4; ++i) {
    if (fields_[static_cast<std::size_t>(i)] == field) return i;
  }
  return -1;
}

void IpAddressEdit::OnEdited(int index) {
  QLineEdit* field = fields_[static_cast<std::size_t>(index)];
  if (field->text().toInt() > 255) field->setText(QStringLiteral("255"));
  // The cursor test keeps the focus in place while a digit is put in front of others: 3 typed
  // before "12" leaves the cursor at 1. After the cap, setText has moved the cursor to the end, so
  // 999 becomes 255 and moves on too.
  if (field->text().size() == 3 && field->cursorPosition() == 3 && index < 3) FocusField(index + 1);
}

bool IpAddressEdit::eventFilter(QObject* watched, QEvent* event) {
  const int index = IndexOf(watched);
  if (index < 0) return QFrame::eventFilter(watched, event);
  if (event->type() == QEvent::FocusIn) current_ = index;
  if (event->type() != QEvent::KeyPress) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  QLineEdit* field = fields_[static_cast<std::size_t>(index)];
  // The dot is consumed even where it moves nothing, in a blank field or the last one.
  if (key->text() == QStringLiteral(".")) {
    if (!field->text().isEmpty() && index < 3) FocusField(index + 1);
    return true;
  }
  const bool atStart = field->cursorPosition() == 0 && !field->hasSelectedText();
  const bool atEnd = field->cursorPosition() == field->text().size() && !field->hasSelectedText();
  if ((key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Left) && atStart && index > 0) {
    FocusField(index - 1);
    // FocusField has selected the whole field; coming from the right, the cursor belongs behind
    // its last digit instead.
    QLineEdit* previous = fields_[static_cast<std::size_t>(index - 1)];
    previous->deselect();
    previous->setCursorPosition(previous->text().size());
    // Left is done here. Backspace goes on to the field it was typed in, where nothing stands
    // before the cursor, so the previous field keeps its digits.
    return key->key() == Qt::Key_Left;
  }
  if (key->key() == Qt::Key_Right && atEnd && index < 3) {
    FocusField(index + 1);
    fields_[static_cast<std::size_t>(index + 1)]->setCursorPosition(0);
    return true;
  }
  return false;
}
