// A message box leaves a window manager's title bar room for its whole
// caption: the caption's width in the title font, drawn bold as many managers
// do, plus the program icon and three buttons, each at least as wide as a
// line of that font is high, and a margin of as much around the caption.
// It has that width before it is on the screen: a box resized there can be
// moved by its window manager to wherever Qt last thought it was, which is
// wrong while the manager puts its frame around it.
#include "message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QResizeEvent>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// UI thread only: every resize of a message box while it is on the screen.
class LateResizes : public QObject {
 public:
  std::vector<std::string> seen;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!qobject_cast<QMessageBox*>(watched)) return false;
    switch (event->type()) {
      case QEvent::ShowToParent:  // sent once the window is shown
        shown_.insert(watched);
        break;
      case QEvent::Hide:
        shown_.erase(watched);
        break;
      case QEvent::Resize:
        if (shown_.contains(watched)) {
          const auto* resize = static_cast<QResizeEvent*>(event);
          seen.push_back(std::to_string(resize->oldSize().width()) + " -> " +
                         std::to_string(resize->size().width()));
        }
        break;
      default:
        break;
    }
    return false;
  }

 private:
  std::set<QObject*> shown_;
};

// Watches every message box of the test while it lives.
struct WatchedBoxes {
  explicit WatchedBoxes(TestDriver& driver) : d(driver) {
    d.OnUiThread([this] {
      late = std::make_unique<LateResizes>();
      qApp->installEventFilter(late.get());
    });
  }
  ~WatchedBoxes() {
    d.OnUiThread([this] { late.reset(); });
  }
  TestDriver& d;
  std::unique_ptr<LateResizes> late;  // UI thread only
};

// Waits for the box with that caption to show, checks its width, answers it.
void ExpectWholeCaption(WatchedBoxes& watched, std::u16string_view caption,
                        std::u16string_view text) {
  TestDriver& d = watched.d;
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
  std::vector<std::string> late;
  d.OnUiThread([&] { late.swap(watched.late->seen); });
  EXPECT_TRUE(late.empty()) << "resized on the screen: " << testing::PrintToString(late);
}

TEST(MessageBox, IsWideEnoughForItsWholeCaption) {
  const std::u16string captions[] = {u"结果如下:", u"提示:", u"提示", u"TesselServer",
                                     u"TesselClient"};
  const std::u16string texts[] = {u"", u"OK", u"连接成功!", u"还未连接!"};
  const UINT types[] = {MB_OK, MB_OKCANCEL | MB_ICONQUESTION, MB_OK | MB_ICONEXCLAMATION};
  HostDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    WatchedBoxes watched(d);
    int n = 0;
    for (const std::u16string& caption : captions) {
      for (const std::u16string& text : texts) {
        const UINT type = types[n++ % std::size(types)];
        // Owned by the dialog and without an owner, as the programs show them.
        const bool owned = n % 2 == 0;
        PostToUiThread([&dlg, owned, text, caption, type] {
          MessageBox(owned ? &dlg : nullptr, text, caption, type);
        });
        ExpectWholeCaption(watched, caption, text);
      }
    }
  });
}

TEST(MessageBox, FrameworkAndWorkerBoxesAreWideEnoughToo) {
  HostDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    WatchedBoxes watched(d);
    PostToUiThread([] { AfxMessageBox(u"a"); });
    ExpectWholeCaption(watched, ProgramName(), u"a");

    std::thread worker([] { MessageBox(nullptr, u"b", u"TesselClient", MB_OK); });
    ExpectWholeCaption(watched, u"TesselClient", u"b");
    worker.join();
  });
}

}  // namespace
