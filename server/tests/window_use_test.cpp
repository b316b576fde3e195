// The organiser's window as a keyboard and screen-reader user meets it: keys
// that must not end the server, where the keyboard goes, what assistive
// technology is offered, and the busy cursor during a list broadcast.
#include <gtest/gtest.h>

#include "server_fixture.h"
#include "server_templates.h"
#include "wire.h"

namespace {

enum class Open { Nothing, Round, QuestionBox, AddDialog };

struct EscapeCase {
  const char* name;
  Open open;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.name; }

class ServerEscape : public testing::TestWithParam<EscapeCase> {};

// Escape closes what is open over the main window, never the main window:
// one Escape too many keeps the list and every voter. Only the close box ends
// the server, through its handler.
TEST_P(ServerEscape, NeverEndsTheWindow) {
  const EscapeCase& c = GetParam();
  CTesselServerDlg dlg;
  Clients clients;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    if (c.open == Open::Round) {
      ASSERT_TRUE(OpenRound(d, dlg, clients, 1, {u"A"}));
    } else {
      ASSERT_TRUE(ConnectClients(clients, 1));
      SeedItems(d, dlg, {u"A"});
    }
    if (c.open == Open::QuestionBox) {
      d.SelectRow(IDC_ITEM_LIST, 0);
      d.Click(IDC_DELETE_ITEM);
      const auto box = d.WaitMessageBox();
      ASSERT_TRUE(box);
      ASSERT_EQ(box->text, u"确定要删除吗?");
      d.PressEscape();  // the box's Cancel
      ASSERT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().empty(); }));
      EXPECT_EQ(d.Rows(IDC_ITEM_LIST), std::vector<std::u16string>{u"A"});
    }
    if (c.open == Open::AddDialog) {
      d.Click(IDC_ADD_ITEM);
      ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
      d.PressEscape();
      ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 1; }));
    }
    d.PressEscape();
    EXPECT_FALSE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }, 500ms));
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), std::vector<std::u16string>{u"A"});
    auto keepAlive = clients[0]->Next(3s);
    ASSERT_TRUE(keepAlive) << "the voter was let go";
    EXPECT_EQ(keepAlive->kind, MSG_KEEPALIVE);
    EXPECT_EQ(d.Enabled(IDC_START_VOTE), c.open != Open::Round);

    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    std::size_t bytes = 0;
    EXPECT_TRUE(clients[0]->WaitClosed(&bytes));
  });
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerEscape,
                         testing::Values(EscapeCase{"NothingOpen", Open::Nothing},
                                         EscapeCase{"RoundOpen", Open::Round},
                                         EscapeCase{"QuestionBoxOpen", Open::QuestionBox},
                                         EscapeCase{"AddDialogOpen", Open::AddDialog}),
                         [](const auto& info) { return std::string(info.param.name); });

// Starting a round disables the focused start button: the keyboard goes to
// the list, so Enter does nothing until the round has ended.
TEST(ServerKeyboard, StartingARoundLeavesTheKeysOnTheList) {
  CTesselServerDlg dlg;
  Clients clients;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    d.Focus(IDC_START_VOTE);
    ASSERT_TRUE(OpenRound(d, dlg, clients, 1, {u"A"}));
    ASSERT_TRUE(d.WaitUntil([&] { return !d.Enabled(IDC_START_VOTE); }));
    EXPECT_TRUE(d.WaitUntil([&] { return d.HasFocus(IDC_ITEM_LIST); }));
    d.PressEnter();
    EXPECT_FALSE(d.WaitUntil([&] { return d.OpenDialogCount() != 1; }, 500ms));
  });
}

// Windows names a field by its label's whole text, colon included (MSAA's
// own rule, which this toolchain gives no way to change for Windows 7).
#ifdef _WIN32
constexpr std::u16string_view kNameEnd = u"：";
#else
constexpr std::u16string_view kNameEnd = u"";
#endif

// The fields are named by their labels without the colon, the list by its
// heading.
TEST(ServerAccessibility, NamesByLabelsAndHeading) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    EXPECT_EQ(d.Accessible(IDC_ITEM_LIST).name, u"投票项目列表");  // the name for the ear
    EXPECT_EQ(d.Accessible(IDC_ONLINE_COUNT).name, u"当前在线人数:0");
    d.Click(IDC_ADD_ITEM);
    ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
    const AccessibleInfo name = d.Accessible(IDC_NEW_NAME);
    EXPECT_EQ(name.name, std::u16string(u"输入新投票的项目名称") + std::u16string(kNameEnd));
    EXPECT_EQ(name.label, u"输入新投票的项目名称：");
    EXPECT_TRUE(name.focusable && name.editable);
    EXPECT_EQ(d.Accessible(IDC_ADD_THIS).name, u"增加此项目");
  });
}

// An add holds the window through the list broadcast (500 ms per voter).
TEST(ServerBusyCursor, ShownDuringTheBroadcastOfAnAdd) {
  CTesselServerDlg dlg;
  Clients clients;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    ASSERT_TRUE(ConnectClients(clients, 1));
    EXPECT_FALSE(d.BusyCursor());
    d.Click(IDC_ADD_ITEM);
    ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
    d.SetText(IDC_NEW_NAME, u"A");
    d.Click(IDC_ADD_THIS);
    EXPECT_TRUE(d.WaitUntil([&] { return d.BusyCursor(); }));
    auto list = clients[0]->NextSkippingKeepAlives(5s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->kind, MSG_ITEM_LIST);
    EXPECT_TRUE(d.WaitUntil([&] { return !d.BusyCursor(); }));
  });
}

}  // namespace
