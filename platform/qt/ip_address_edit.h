// An IPv4 address control: four fields of 0..255 that read "0.0.0.0" when
// empty. "." or three digits move to the next field, Backspace at the start
// of a field moves back, and a value above 255 becomes 255.
#pragma once

#include <QFrame>
#include <QString>
#include <array>

class QLineEdit;

class IpAddressEdit : public QFrame {
 public:
  explicit IpAddressEdit(QWidget* parent);

  QString Text() const;  // dotted decimal, blank fields as 0
  void SetText(const QString& dotted);
  QLineEdit* CurrentField() const { return fields_[current_]; }
  QLineEdit* Field(int index) const { return fields_[static_cast<std::size_t>(index)]; }
  void FocusField(int index);
  // Each field is named `name`, the control itself nothing: the keyboard is
  // always in one of the fields.
  void SetAccessibleName(const QString& name);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int IndexOf(QObject* field) const;
  void OnEdited(int index);

  std::array<QLineEdit*, 4> fields_{};
  int current_ = 0;
};
