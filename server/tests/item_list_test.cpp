// The item list: the add dialog's rules, delete, and the list broadcast.
#include <gtest/gtest.h>

#include <optional>

#include "client_registry.h"
#include "server_fixture.h"
#include "server_templates.h"
#include "wire.h"

namespace {

// Opens the add dialog with Enter in the main window (1006 is its default button).
void OpenAddDialog(TestDriver& d) {
  d.PressEnter();
  ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
  EXPECT_EQ(d.WindowCaption(), u"增加投票项目");
}

// Types `name` and presses Enter (1014 is the add dialog's default button).
void AddItem(TestDriver& d, std::u16string_view name) {
  d.SetText(IDC_NEW_NAME, name);
  d.PressEnter();
}

// Every client receives the list `names`, its payload paused after its header
// (both timed as they arrive, while the test waits for another client).
void ExpectList(Clients& clients, const std::vector<std::u16string>& names) {
  const std::u16string units = ItemListUnits(names);
  for (auto& m : FakeClient::NextOfEachSkippingKeepAlives(All(clients), 20s)) {
    ASSERT_TRUE(m) << "a client missed a list";
    ASSERT_EQ(m->kind, MSG_ITEM_LIST);
    EXPECT_EQ(m->size, static_cast<std::int32_t>(units.size()));
    EXPECT_EQ(m->units, units);
    EXPECT_TRUE(PausedFor(m->payloadAt - m->headerAt, 490ms))
        << "payload not paused after its header";
  }
}

std::vector<std::u16string> Names(std::initializer_list<std::u16string_view> names) {
  return {names.begin(), names.end()};
}

TEST(ItemList, NewestItemOnTopAndEveryClientGetsTheList) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 2));
    OpenAddDialog(d);

    AddItem(d, u"a");
    ExpectList(clients, Names({u"a"}));
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_NEW_NAME).empty(); }));
    EXPECT_EQ(d.Beeps(), std::vector<UINT>{0xFFFFFFFF});

    AddItem(d, u"b");
    ExpectList(clients, Names({u"b", u"a"}));  // the units b ^ a ^ zero, N = 5
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), Names({u"b", u"a"}));
    EXPECT_TRUE(d.WaitUntil([&] { return d.HasFocus(IDC_NEW_NAME); }));
    EXPECT_TRUE(d.Text(IDC_FEEDBACK).empty());
    EXPECT_TRUE(d.MessageBoxHistory().empty());
  });
}

TEST(ItemList, AnyTextTravelsUnchanged) {
  const std::u16string name = u" 投票 \U0001F600  ";  // blanks, Chinese, a surrogate pair
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    OpenAddDialog(d);
    AddItem(d, name);
    ExpectList(clients, {name});
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), std::vector<std::u16string>{name});
  });
}

// A name that begins with U+FEFF is not «A»: both are listed and sent as they are.
TEST(ItemList, ALeadingByteOrderMarkIsPartOfTheName) {
  const std::u16string marked{0xFEFF, u'A'};
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    OpenAddDialog(d);
    AddItem(d, marked);
    ExpectList(clients, {marked});
    AddItem(d, u"A");
    ExpectList(clients, {u"A", marked});
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), (std::vector<std::u16string>{u"A", marked}));
    EXPECT_TRUE(d.MessageBoxHistory().empty());
  });
}

TEST(ItemList, ANewcomerGetsTheListAndEveryoneElseAgain) {
  const std::vector<std::u16string> items = Names({u"x", u"y"});
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    SeedItems(d, dlg, items);
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 3, items));
  });
}

struct AddCase {
  const char* label;
  std::vector<std::u16string> existing;
  std::u16string typed;
  std::optional<std::u16string> refusal;
  std::vector<std::u16string> rowsAfter;
  std::u16string editAfter;
};

void PrintTo(const AddCase& c, std::ostream* os) { *os << c.label; }

class AddRules : public testing::TestWithParam<AddCase> {};

TEST_P(AddRules, RefusesOrAdds) {
  const AddCase& c = GetParam();
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    SeedItems(d, dlg, c.existing);
    OpenAddDialog(d);
    AddItem(d, c.typed);
    if (c.refusal) {
      auto box = d.WaitMessageBox();
      ASSERT_TRUE(box);
      EXPECT_EQ(box->text, *c.refusal);
      EXPECT_EQ(box->caption, ProgramName());
      EXPECT_EQ(box->icon, MB_ICONEXCLAMATION);
      EXPECT_EQ(box->ownerTemplateId, IDD_ADD_DIALOG);
      d.Answer(*box);
    }
    // The handler goes on once its box has gone: wait for the state it ends in.
    EXPECT_TRUE(d.WaitUntil([&] {
      return d.Rows(IDC_ITEM_LIST) == c.rowsAfter && d.Text(IDC_NEW_NAME) == c.editAfter &&
             d.HasFocus(IDC_NEW_NAME);
    }));
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), c.rowsAfter);
    EXPECT_EQ(d.Text(IDC_NEW_NAME), c.editAfter);
    EXPECT_TRUE(d.HasFocus(IDC_NEW_NAME));
    EXPECT_EQ(d.MessageBoxHistory().size(), c.refusal ? 1u : 0u);
    EXPECT_EQ(d.Beeps().size(), c.refusal ? 0u : 1u);
  });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddRules,
    testing::Values(
        AddCase{"Duplicate", Names({u"a"}), u"a", u"该投票项目的名称已存在!", Names({u"a"}), u""},
        AddCase{"CaseDiffers", Names({u"a"}), u"A", std::nullopt, Names({u"A", u"a"}), u""},
        AddCase{"TrailingBlankDiffers", Names({u"a"}), u"a ", std::nullopt, Names({u"a ", u"a"}),
                u""},
        AddCase{"Separator", {}, u"x^y", u"存在非法字符,禁用输入“^”字符!", {}, u"x^y"},
        AddCase{"Empty", {}, u"", u"请先输入项目名称!", {}, u""}),
    [](const testing::TestParamInfo<AddCase>& info) { return std::string(info.param.label); });

TEST(ItemList, DeleteAsksFirstAndTheLastDeletionEmptiesEveryClientsList) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    SeedItems(d, dlg, {u"a"});
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 2, {u"a"}));
    d.SelectRow(IDC_ITEM_LIST, 0);

    d.Click(IDC_DELETE_ITEM);
    auto ask = d.WaitMessageBox();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->text, u"确定要删除吗?");
    EXPECT_EQ(ask->caption, u"提示:");
    EXPECT_EQ(ask->icon, MB_ICONQUESTION);
    EXPECT_EQ(ask->buttons, MB_OKCANCEL);
    EXPECT_EQ(ask->ownerTemplateId, IDD_TESSELSERVER_DIALOG);
    d.Answer(*ask, IDCANCEL);
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), Names({u"a"}));

    d.Click(IDC_DELETE_ITEM);
    ask = d.WaitMessageBox();
    ASSERT_TRUE(ask);
    d.Answer(*ask, IDOK);
    for (auto& client : clients) {
      auto m = client->NextSkippingKeepAlives();
      ASSERT_TRUE(m);
      EXPECT_EQ(m->kind, MSG_ITEM_LIST_EMPTY);
    }
    EXPECT_TRUE(d.Rows(IDC_ITEM_LIST).empty());
  });
}

TEST(ItemList, DeleteWithNothingSelectedAsksNothing) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    SeedItems(d, dlg, {u"a"});
    d.SelectRow(IDC_ITEM_LIST, -1);
    d.Click(IDC_DELETE_ITEM);
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, u"请先选中列表一个投票项目");
    EXPECT_EQ(box->icon, MB_ICONEXCLAMATION);
    d.Answer(*box);
    EXPECT_FALSE(d.WaitMessageBox(300ms)) << "asked although nothing was selected";
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), Names({u"a"}));
  });
}

// While the add holds the window, nothing else it was asked runs: an Escape
// pressed during its pause is taken only once the list has gone to the
// voter, and then closes the dialog. (Showing the busy cursor once ran queued
// input: the Escape closed the dialog while its own handler still ran.)
TEST(ItemList, AnEscapeRightAfterEnterWaitsForTheAddToFinish) {
#ifdef _WIN32
  GTEST_SKIP() << "no arrival stamps to order against; USER32's busy cursor runs no message loop";
#endif
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    OpenAddDialog(d);
    d.SetText(IDC_NEW_NAME, u"a");
    d.PressEnter();
    // The beep comes just before the add's 500 ms pause, the broadcast after it.
    ASSERT_TRUE(d.WaitUntil([&] { return !d.Beeps().empty(); })) << "the add did not start";
    d.PressEscape();  // returns once the window has taken the request
    const auto served = Clock::now();
    auto list = clients[0]->NextSkippingKeepAlives(10s);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->units, ItemListUnits(Names({u"a"})));
    EXPECT_LE(list->payloadAt, served) << "the Escape was taken while the add was still sending";
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 1; })) << "Escape closed nothing";
    EXPECT_EQ(d.Rows(IDC_ITEM_LIST), Names({u"a"}));
  });
}

// A client that never reads while long lists keep coming: the others still
// get every list and their keep-alives, the stalled one is dropped once its
// send time limit has passed, and the window answers again.
TEST(ItemList, AClientThatNeverReadsDoesNotStopTheOthers) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    FakeClient stalled;  // first in list order: every broadcast meets it first
    ASSERT_TRUE(stalled.Open(2048));
    ASSERT_TRUE(stalled.Connect());
    ASSERT_TRUE(d.WaitUntil([] { return g_clientCount.load() == 1; }));
    Clients readers;
    readers.push_back(std::make_unique<FakeClient>());
    ASSERT_TRUE(readers[0]->Connect());
    ASSERT_TRUE(readers[0]->NextSkippingKeepAlives());  // MSG_ITEM_LIST_EMPTY

    OpenAddDialog(d);
    std::vector<std::u16string> items;
    for (char16_t c = u'a'; c < u'a' + 4; ++c) {
      const std::u16string name(10000, c);  // 20 kB per item
      items.insert(items.begin(), name);
      AddItem(d, name);
      ExpectList(readers, items);
    }
    EXPECT_TRUE(d.WaitUntil([&] { return d.Text(IDC_ONLINE_COUNT) == u"当前在线人数:1"; }, 20s));
    auto keepAlive = readers[0]->Next(3s);
    ASSERT_TRUE(keepAlive);
    EXPECT_EQ(keepAlive->kind, MSG_KEEPALIVE);

    // Responsive again: one more add completes at the speed of the one reader.
    const std::u16string last(10, u'z');
    items.insert(items.begin(), last);
    AddItem(d, last);
    auto m = readers[0]->NextSkippingKeepAlives(3s);
    ASSERT_TRUE(m) << "the window is still slow";
    EXPECT_EQ(m->units, ItemListUnits(items));
  });
}

}  // namespace
