// The dialog framework as a user and a worker thread see it.
#include "dialog.h"

#include <gtest/gtest.h>

#include <atomic>

#include "message_box.h"
#include "test_driver.h"
#include "thread.h"
#include "ui_thread.h"

namespace {

// The template, the message map and the driver calls share these ids, so a control is the same one
// in all three.
constexpr int kList = 10, kEdit = 11, kAsk = 12, kDefault = 13, kIp = 14, kLabel = 15, kChild = 16;

DialogTemplate MainTemplate() {
  return {100,
          u"Main",
          9,
          200,
          120,
          true,
          true,
          {{kList, ControlKind::ListView, u"", 5, 5, 190, 60},
           {kEdit, ControlKind::Edit, u"", 5, 70, 80, 12},
           {kAsk, ControlKind::PushButton, u"Ask", 90, 70, 40, 14},
           {kDefault, ControlKind::DefPushButton, u"Default", 135, 70, 40, 14},
           {kIp, ControlKind::IpAddress, u"", 5, 90, 80, 12},
           {kLabel, ControlKind::Static, u"Static", 90, 90, 100, 8},
           {kChild, ControlKind::PushButton, u"Child", 135, 100, 40, 14}}};
}

// Its template id, 200, tells its boxes apart from those of the main dialog, which has 100.
class ChildDlg : public CDialogEx {
 public:
  explicit ChildDlg(CDialogEx* parent)
      : CDialogEx(
            {200, u"Child", 8, 100, 50, false, false, {{20, ControlKind::Edit, u"", 5, 5, 80, 12}}},
            parent) {}
};

// The handlers run on the UI thread while the script reads the results on its own thread, so every
// result is atomic.
class MainDlg : public CDialogEx {
 public:
  MainDlg() : CDialogEx(MainTemplate()) {}
  std::atomic<int> defaultClicks{0};
  std::atomic<int> askResult{0};
  std::atomic<int> timerTicks{0};
  std::atomic<bool> closeHandled{false};

 protected:
  BOOL OnInitDialog() override {
    CDialogEx::OnInitDialog();
    GetListCtrl(kList).SetHeading(u"Heading");
    GetListCtrl(kList).SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    GetListCtrl(kList).ModifyStyle(0, LVS_SINGLESEL | LVS_SHOWSELALWAYS);
    return TRUE;
  }
  // Sets the flag before the base class closes the dialog, so it can be relied on once the dialog
  // has gone.
  void OnClose() {
    closeHandled = true;
    CDialogEx::OnClose();
  }
  void OnTimer(UINT_PTR id) {
    CDialogEx::OnTimer(id);
    if (id == 7) ++timerTicks;
  }
  // `askResult` stays 0 until the box is answered and MessageBox returns, so a script has to wait
  // for it after Answer.
  void OnAsk() { askResult = MessageBox(u"Sure?", u"Question", MB_OKCANCEL | MB_ICONQUESTION); }
  // Counts before the box opens: a script that has seen the box can read the count without
  // waiting.
  void OnDefault() {
    ++defaultClicks;
    AfxMessageBox(u"<b>plain</b>");
  }
  // DoModal returns only when the child has closed, so the child can live on the stack and this
  // handler stays active meanwhile.
  void OnChild() {
    ChildDlg child(this);
    child.DoModal();
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(MainDlg)
ON_WM_CLOSE()
ON_WM_TIMER()
ON_BN_CLICKED(kAsk, &MainDlg::OnAsk)
ON_BN_CLICKED(kDefault, &MainDlg::OnDefault)
ON_BN_CLICKED(kChild, &MainDlg::OnChild)
END_MESSAGE_MAP()

TEST(Dialog, MessageMapRoutesClicksAndBoxesAreSeenAndAnswered) {
  // Declared outside the script, which holds it by reference, so its results can still be read
  // after Run.
  MainDlg dlg;
  INT_PTR result = TestDriver::Run(dlg, [&](TestDriver& d) {
    d.Click(kAsk);
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"Sure?");
    EXPECT_EQ(box->caption, u"Question");
    EXPECT_EQ(box->icon, MB_ICONQUESTION);
    EXPECT_EQ(box->buttons, MB_OKCANCEL);
    EXPECT_EQ(box->ownerTemplateId, 100);
    // A user cannot press buttons of a window a modal box blocks.
    d.Click(kDefault);
    d.Answer(*box, IDCANCEL);
    EXPECT_TRUE(d.WaitUntil([&] { return dlg.askResult == IDCANCEL; }));
    // Checked only now, after OnAsk has its answer, because Click does not wait for a handler and
    // a check right after it could come too early.
    EXPECT_EQ(dlg.defaultClicks, 0);

    d.PressEnter();  // the default button answers Enter
    box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(dlg.defaultClicks, 1);
    EXPECT_EQ(box->text, u"<b>plain</b>");
    EXPECT_EQ(box->caption, ProgramName());
    EXPECT_EQ(box->icon, MB_ICONEXCLAMATION);
    EXPECT_EQ(box->buttons, MB_OK);
    d.Answer(*box);
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().empty(); }));
  });
  EXPECT_TRUE(dlg.closeHandled);  // the driver closes through the close box
  // Nothing in the script ended the dialog, so this is the result of the driver's close box.
  EXPECT_EQ(result, IDCANCEL);
}

TEST(Dialog, EscapeEndsWithoutTheCloseHandler) {
  MainDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    // The script has to see the dialog go before it returns. Run closes what is still open through
    // the close box, and that would set `closeHandled` and hide an Escape that did nothing.
    d.PressEscape();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
  });
  EXPECT_FALSE(dlg.closeHandled);
}

TEST(Dialog, ControlsListAndIpAddress) {
  MainDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    EXPECT_EQ(d.WindowCaption(), u"Main");
    EXPECT_EQ(d.Heading(kList), u"Heading");
    CListCtrl list = dlg.GetListCtrl(kList);  // from this (worker) thread: marshalled
    // «a» goes in first, the next insert at 0 pushes it to row 1, and index 5 in a list of two
    // rows becomes 2.
    list.InsertItem(0, u"a");
    list.InsertItem(0, u"b\U0001F600");
    list.InsertItem(5, u"<i>c</i>");  // clamped to the end
    EXPECT_EQ(d.Rows(kList), (std::vector<std::u16string>{u"b\U0001F600", u"a", u"<i>c</i>"}));
    EXPECT_EQ(list.GetFirstSelected(), -1);
    d.SelectRow(kList, 1);
    EXPECT_EQ(list.GetFirstSelected(), 1);
    EXPECT_EQ(list.GetItemText(1), u"a");
    // Row 0 goes, so the selected «a» moves from row 1 to row 0.
    list.DeleteItem(0);
    EXPECT_EQ(list.GetFirstSelected(), 0);  // the selection stays with its row
    list.DeleteAllItems();
    EXPECT_EQ(list.GetItemCount(), 0);
    list.SetHeading(u"Other");
    EXPECT_EQ(d.Heading(kList), u"Other");

    // A lone surrogate survives the round trip.
    const std::u16string lone{u'x', static_cast<char16_t>(0xD800), u'y'};
    dlg.SetDlgItemText(kLabel, lone);
    EXPECT_EQ(dlg.GetDlgItemText(kLabel), lone);
    dlg.SetDlgItemTextA(kLabel, "当前在线人数:2");
    EXPECT_EQ(d.Text(kLabel), u"当前在线人数:2");
    dlg.EnableDlgItem(kAsk, FALSE);
    EXPECT_FALSE(d.Enabled(kAsk));
    EXPECT_FALSE(dlg.IsDlgItemEnabled(kAsk));

    // An address control nobody has typed into reads as four zeros, not as an empty text.
    EXPECT_EQ(d.Text(kIp), u"0.0.0.0");
    d.TypeKeys(kIp, u"127.0.0.1");
    EXPECT_EQ(d.Text(kIp), u"127.0.0.1");
    // Clears the address typed above, so that the next keys start afresh.
    d.SetText(kIp, u"");
    // The keys fall into 192, 168, «1.» and 300: the first two fields advance on their third
    // digit, the third on the dot, and 300 is cut to 255.
    d.TypeKeys(kIp, u"1921681.300");  // three digits advance; above 255 becomes 255
    EXPECT_EQ(dlg.GetDlgItemTextA(kIp), "192.168.1.255");
    d.TypeKeys(kEdit, u"hello");
    EXPECT_EQ(d.Text(kEdit), u"hello");
  });
}

// Texts are code units: none is read as a byte order mark, none is dropped.
TEST(Dialog, TextsKeepEveryCodeUnit) {
  const std::vector<std::u16string> texts = {
      {0xFEFF, u'A'},                         // would be read as a byte order mark
      {0xFEFF},                               // ... leaving nothing
      {0xFFFE, u'A'},                         // would be read byte-swapped
      {static_cast<char16_t>(0xD800), u'A'},  // a lone surrogate
      u"A",
  };
  MainDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    CListCtrl list = dlg.GetListCtrl(kList);
    for (const std::u16string& text : texts) {
      // Prints the code units as numbers, since a lone surrogate or a byte order mark would not be
      // readable in a failure message.
      SCOPED_TRACE(testing::PrintToString(std::vector<int>(text.begin(), text.end())));
      // Leaves the new text as the only row, which the comparison with a list of one expects.
      list.DeleteAllItems();
      list.InsertItem(0, text);
      EXPECT_EQ(list.GetItemText(0), text);
      EXPECT_EQ(d.Rows(kList), std::vector<std::u16string>{text});
      list.SetHeading(text);
      EXPECT_EQ(list.GetHeading(), text);
      // Each text is read back both through the dialog and through the driver, for an edit and for
      // a label.
      for (int id : {kEdit, kLabel}) {
        dlg.SetDlgItemText(id, text);
        EXPECT_EQ(dlg.GetDlgItemText(id), text);
        EXPECT_EQ(d.Text(id), text);
      }
      d.SetText(kEdit, text);  // as the user's text arrives
      EXPECT_EQ(dlg.GetDlgItemText(kEdit), text);
    }
  });
}

// Enter with the focus on a push button presses that button, elsewhere the
// default button; Enter never ends the dialog.
TEST(Dialog, EnterPressesTheFocusedButtonElseTheDefault) {
  MainDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    // The button focused here is not the default one, so the box's text and the count of 0 show
    // which of the two Enter pressed.
    d.Focus(kAsk);
    d.PressEnter();
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"Sure?");
    d.Answer(*box);
    // The box has to be gone before the next Enter, which is meant for the dialog.
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().empty(); }));
    EXPECT_EQ(dlg.defaultClicks, 0);

    d.Focus(kEdit);
    d.PressEnter();
    box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(dlg.defaultClicks, 1);
    d.Answer(*box);
    // Enter opened a box but left the dialog itself open.
    EXPECT_EQ(d.OpenDialogCount(), 1);
  });
}

TEST(Dialog, TimersAndChildDialogOwnership) {
  MainDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    // Three ticks of 20 ms take about 60 ms, far below the default wait of 5000 ms.
    EXPECT_TRUE(dlg.SetTimer(7, 20));
    EXPECT_TRUE(d.WaitUntil([&] { return dlg.timerTicks >= 3; }));
    EXPECT_TRUE(dlg.KillTimer(7));
    // The timer no longer exists, so a second KillTimer reports failure.
    EXPECT_FALSE(dlg.KillTimer(7));

    d.Click(kChild);
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
    EXPECT_EQ(d.WindowCaption(), u"Child");
    // On the UI thread the framework box belongs to the topmost dialog.
    PostToUiThread([] { AfxMessageBox(u"from the child"); });
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    // The id of the child, not the 100 of the main dialog below it.
    EXPECT_EQ(box->ownerTemplateId, 200);
    d.Answer(*box);
    // Escape goes to an open box before a dialog. Answer has waited for the box to go, so this one
    // reaches the child.
    d.PressEscape();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 1; }));
  });
}

}  // namespace
