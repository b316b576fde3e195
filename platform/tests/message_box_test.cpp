// A message box leaves a window manager's title bar room for its whole
// caption: the caption's width in the title font, drawn bold as many managers
// do, plus the program icon and three buttons, each at least as wide as a
// line of that font is high, and a margin of as much around the caption.
#include "message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <optional>
#include <thread>

#include "dialog.h"
#include "test_driver.h"
#include "ui_thread.h"

namespace {

class HostDlg : public CDialogEx {
 public:
  HostDlg() : CDialogEx({300, u"Host", 9, 200, 100, true, true, {}}) {}
};

QString Q(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// UI thread only.
int NeededWidth(std::u16string_view caption) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const QFontMetrics metrics(font);
  return metrics.horizontalAdvance(Q(caption)) + 5 * metrics.height();
}

// UI thread only: the width of the shown box with that caption, if any.
std::optional<int> ShownWidth(std::u16string_view caption) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(window);
    if (box && box->isVisible() && box->windowTitle() == Q(caption)) return box->width();
  }
  return std::nullopt;
}

// Waits for the box with that caption to show, checks its width, answers it.
void ExpectWholeCaption(TestDriver& d, std::u16string_view caption, std::u16string_view text) {
  SCOPED_TRACE(testing::Message() << "caption " << Q(caption).toStdString() << ", text "
                                  << Q(text).toStdString());
  auto box = d.WaitMessageBox();
  ASSERT_TRUE(box);
  ASSERT_EQ(box->caption, caption);
  std::optional<int> width;
  ASSERT_TRUE(d.WaitUntil([&] {
    d.OnUiThread([&] { width = ShownWidth(caption); });
    return width.has_value();
  }));
  int needed = 0;
  d.OnUiThread([&] { needed = NeededWidth(caption); });
  EXPECT_GE(*width, needed);
  d.Answer(*box);
  EXPECT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().empty(); }));
}

TEST(MessageBox, IsWideEnoughForItsWholeCaption) {
  const std::u16string captions[] = {u"结果如下:", u"提示:", u"提示", u"TesselServer",
                                     u"TesselClient"};
  const std::u16string texts[] = {u"", u"OK", u"连接成功!", u"还未连接!"};
  const UINT types[] = {MB_OK, MB_OKCANCEL | MB_ICONQUESTION, MB_OK | MB_ICONEXCLAMATION};
  HostDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    int n = 0;
    for (const std::u16string& caption : captions) {
      for (const std::u16string& text : texts) {
        const UINT type = types[n++ % std::size(types)];
        // Owned by the dialog and without an owner, as the programs show them.
        const bool owned = n % 2 == 0;
        PostToUiThread([&dlg, owned, text, caption, type] {
          MessageBox(owned ? &dlg : nullptr, text, caption, type);
        });
        ExpectWholeCaption(d, caption, text);
      }
    }
  });
}

TEST(MessageBox, FrameworkAndWorkerBoxesAreWideEnoughToo) {
  HostDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    PostToUiThread([] { AfxMessageBox(u"a"); });
    ExpectWholeCaption(d, ProgramName(), u"a");

    std::thread worker([] { MessageBox(nullptr, u"b", u"TesselClient", MB_OK); });
    ExpectWholeCaption(d, u"TesselClient", u"b");
    worker.join();
  });
}

}  // namespace
