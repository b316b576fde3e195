/*
 * Puts text on the system clipboard through Qt, and reports FALSE when Qt offers no clipboard
 * object.
 */
#include "clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

#include "dialog_window.h"

BOOL SetClipboardText(CDialogEx&, std::u16string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return FALSE;
  clipboard->setText(ToQString(text), QClipboard::Clipboard);
  return TRUE;
}
