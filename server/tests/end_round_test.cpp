// The organiser's menu on the item list: ending the open round early, and
// keeping the last round's results on the clipboard.
#include <gtest/gtest.h>

#include <algorithm>

#include "client_registry.h"
#include "server_fixture.h"
#include "server_templates.h"
#include "voting_round.h"
#include "wire.h"

// GoogleTest finds this overload by argument-dependent lookup, hence its place outside the unnamed
// namespace. A mismatch in ExpectMenu then prints each entry's text and state.
void PrintTo(const MenuItemInfo& item, std::ostream* os) {
  *os << testing::PrintToString(item.text) << (item.enabled ? " enabled" : " disabled");
}

namespace {

// Top row first. The results follow the row order, so b comes before a in the expected texts.
const std::vector<std::u16string> kItems = {u"b", u"a"};
// These are the letters after & in the two menu texts, so they have to change along with them.
constexpr char16_t kEndKey = u'e';
constexpr char16_t kCopyKey = u'c';

// `client` indexes the test's client list, and `name` is the item text sent as the ballot.
struct Vote {
  std::size_t client;
  std::u16string name;
};

// The votes come in three phases around the answer, and the round must end exactly once: through
// IDOK, or through the last missing ballot. So a non-empty `whileAsked` has to hold all votes
// still missing, and so does `after` when the answer is IDCANCEL; otherwise no results would come.
struct EndCase {
  const char* label;
  std::size_t clients;
  std::vector<Vote> before;  // counted before the menu is opened
  // Its numbers are before.size() and clients - before.size(): 3 clients with 1 vote give 1 and 2.
  std::u16string question;
  int answer;                    // IDOK or IDCANCEL
  std::vector<Vote> whileAsked;  // the last voters vote while the question is open
  std::vector<Vote> after;       // after the answer
  // In the form sent to the clients, each line ended by '^'.
  std::u16string results;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.label; }

std::vector<MenuItemInfo> MenuOf(bool endEnabled, bool copyEnabled) {
  return {{u"结束本轮投票(&E)", endEnabled}, {u"复制本轮结果(&C)", copyEnabled}};
}

// The list's menu, opened by the keyboard; checked, then left open.
void ExpectMenu(TestDriver& d, const std::vector<MenuItemInfo>& expected) {
  d.OpenContextMenu(IDC_ITEM_LIST);
  const auto items = d.WaitMenu();
  ASSERT_TRUE(items) << "no menu";
  EXPECT_EQ(*items, expected);
}

// The open box with `caption`, waiting for it.
std::optional<MessageBoxInfo> WaitBox(TestDriver& d, std::u16string_view caption) {
  // Chosen by caption because the results box can open while the question is still up, so that two
  // boxes are open at once. Stays empty if none matches within 10 s.
  std::optional<MessageBoxInfo> found;
  d.WaitUntil(
      [&] {
        for (const MessageBoxInfo& box : d.OpenMessageBoxes()) {
          if (box.caption == caption) found = box;
        }
        return found.has_value();
      },
      10s);
  return found;
}

// Every client gets `text` as the results, once; the server shows them.
void ExpectResultsOnce(TestDriver& d, Clients& clients, const std::u16string& text) {
  for (auto& client : clients) {
    auto m = client->NextSkippingKeepAlives(10s);
    // A failed ASSERT returns from this helper only; the calling test goes on.
    ASSERT_TRUE(m);
    ASSERT_EQ(m->kind, MSG_RESULTS);
    // The received units include the payload's terminating zero.
    EXPECT_EQ(m->units, text + u'\0');
  }
  auto box = WaitBox(d, u"结果如下:");
  ASSERT_TRUE(box);
  std::u16string shown = text;
  // The box shows the same lines with '\n' for '^', as RoundMonitor replaces the separator after
  // the broadcast.
  std::replace(shown.begin(), shown.end(), u'^', u'\n');
  EXPECT_EQ(box->text, shown);
  d.Answer(*box);
}

class EndRound : public testing::TestWithParam<EndCase> {};

TEST_P(EndRound, FromTheListMenu) {
  const EndCase& c = GetParam();
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(OpenRound(d, dlg, clients, c.clients, kItems));
    EXPECT_EQ(d.ToolTip(IDC_STATUS), u"右键单击列表可结束本轮投票");
    for (const Vote& vote : c.before) clients[vote.client]->SendBallot(vote.name);
    // The question's numbers are fixed when it opens, so the ballots have to be counted before the
    // menu is used.
    ASSERT_TRUE(d.WaitUntil([&] { return g_votesReceived.load() == c.before.size(); }));

    // The copy entry is disabled because no round has ended in this window yet.
    ExpectMenu(d, MenuOf(true, false));
    d.PressMenuKey(kEndKey);
    auto question = d.WaitMessageBox();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->text, c.question);
    EXPECT_EQ(question->caption, u"提示:");
    EXPECT_EQ(question->icon, MB_ICONQUESTION);
    EXPECT_EQ(question->buttons, MB_OKCANCEL);
    EXPECT_EQ(question->ownerTemplateId, IDD_TESSELSERVER_DIALOG);

    for (const Vote& vote : c.whileAsked) clients[vote.client]->SendBallot(vote.name);
    // The last ballots end the round by themselves, and the results box opens over the unanswered
    // question. The results are read before the answer, so the IDOK that follows meets a round
    // already over and must not end or publish anything again.
    if (!c.whileAsked.empty()) ExpectResultsOnce(d, clients, c.results);
    d.Answer(*question, c.answer);
    if (c.answer == IDCANCEL) {
      // Cancel leaves the flag set and the votes counted so far in place.
      EXPECT_EQ(g_votingFlag.load(), 1u);
      EXPECT_EQ(g_votesReceived.load(), c.before.size());
      ExpectMenu(d, MenuOf(true, false));  // still open
      d.DismissMenu();
    }
    for (const Vote& vote : c.after) clients[vote.client]->SendBallot(vote.name);
    // The counterpart of the check before the answer: exactly one of the two calls runs in each
    // case, after the round has ended by IDOK or by the votes in `after`.
    if (c.whileAsked.empty()) ExpectResultsOnce(d, clients, c.results);

    EXPECT_EQ(d.Text(IDC_STATUS), u"投票已结束,结果已发往客户端!");
    // The hint about ending the round is shown only while one is open; RoundMonitor clears it.
    EXPECT_EQ(d.ToolTip(IDC_STATUS), u"");
    for (int id : {IDC_ADD_ITEM, IDC_DELETE_ITEM, IDC_START_VOTE}) EXPECT_TRUE(d.Enabled(id));
    EXPECT_EQ(g_votingFlag.load(), 0u);
    // Nothing more came: each client's next message is the next round's list.
    ASSERT_TRUE(StartRound(d, clients, kItems));
  });
}

// The cases end a round by IDOK with some votes or none, by the last ballot after a cancel, and by
// the last ballot under the open question. In the last one, client 0's vote makes the question say
// 1 and 1, then client 1's vote brings a to 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndRound,
    testing::Values(EndCase{"OneOfThreeVoted",
                            3,
                            {{1, u"a"}},
                            u"已有 1 人投票,还有 2 人未投票。确定要结束本轮投票吗?",
                            IDOK,
                            {},
                            {},
                            u"b (票数:0)^a (票数:1)^"},
                    EndCase{"NobodyVoted",
                            2,
                            {},
                            u"已有 0 人投票,还有 2 人未投票。确定要结束本轮投票吗?",
                            IDOK,
                            {},
                            {},
                            u"b (票数:0)^a (票数:0)^"},
                    EndCase{"CancelThenEveryoneVotes",
                            2,
                            {{0, u"a"}},
                            u"已有 1 人投票,还有 1 人未投票。确定要结束本轮投票吗?",
                            IDCANCEL,
                            {},
                            {{1, u"b"}},
                            u"b (票数:1)^a (票数:1)^"},
                    EndCase{"TheLastVotesWhileAsked",
                            2,
                            {{0, u"a"}},
                            u"已有 1 人投票,还有 1 人未投票。确定要结束本轮投票吗?",
                            IDOK,
                            {{1, u"a"}},
                            {},
                            u"b (票数:0)^a (票数:2)^"}),
    [](const testing::TestParamInfo<EndCase>& info) { return std::string(info.param.label); });

TEST(EndRound, ABallotSentJustAfterTheEndCountsInNoRound) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(OpenRound(d, dlg, clients, 2, kItems));
    ExpectMenu(d, MenuOf(true, false));
    d.PressMenuKey(kEndKey);
    auto question = d.WaitMessageBox();
    ASSERT_TRUE(question);
    d.Answer(*question, IDOK);
    // The ballot may go out only once the flag is clear; sent earlier, it could still count in the
    // round being ended.
    ASSERT_TRUE(d.WaitUntil([] { return g_votingFlag.load() == 0; }));
    clients[1]->SendBallot(u"b");  // too late
    ExpectResultsOnce(d, clients, u"b (票数:0)^a (票数:0)^");

    // The second round shows that the late ballot was not carried over: with both clients voting
    // a, a leftover vote for b would show in b's count of 0.
    ASSERT_TRUE(StartRound(d, clients, kItems));
    clients[0]->SendBallot(u"a");
    clients[1]->SendBallot(u"a");
    ExpectResultsOnce(d, clients, u"b (票数:0)^a (票数:2)^");
  });
}

// Between rounds the end item is disabled; copying needs an ended round and
// then gives its lines; Ctrl+C in the results box copies the box.
TEST(ResultsCopy, FromTheMenuAndTheResultsBox) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    Clients clients;
    ASSERT_TRUE(ConnectClients(clients, 1));
    SeedItems(d, dlg, kItems);
    ExpectMenu(d, MenuOf(false, false));
    // Neither key chooses an entry, so the menu is still open and has to be dismissed.
    d.PressMenuKey(kEndKey);  // disabled: nothing is asked
    d.PressMenuKey(kCopyKey);
    d.DismissMenu();
    EXPECT_TRUE(d.OpenMessageBoxes().empty());
    EXPECT_EQ(d.ClipboardText(), u"");

    ASSERT_TRUE(StartRound(d, clients, kItems));
    // The only client's ballot completes the round, so it ends without the menu.
    clients[0]->SendBallot(u"a");
    for (auto& client : clients) {
      auto m = client->NextSkippingKeepAlives(10s);
      ASSERT_TRUE(m);
      ASSERT_EQ(m->kind, MSG_RESULTS);
    }
    auto box = WaitBox(d, u"结果如下:");
    ASSERT_TRUE(box);
#ifndef _WIN32
    // On Windows Ctrl+C is MessageBoxW's own, and Wine's box copies nothing
    // (docs/ARCHITECTURE.md): only the Qt box is checked here.
    d.PressCopy();
    // The box's copy holds its caption as well as the lines, so the parts are searched for instead
    // of comparing the whole text.
    ASSERT_TRUE(d.WaitUntil([&] { return !d.ClipboardText().empty(); }));
    const std::u16string copied = d.ClipboardText();
    for (std::u16string_view part : {u"结果如下:", u"b (票数:0)\n", u"a (票数:1)\n"}) {
      EXPECT_NE(copied.find(part), std::u16string::npos) << testing::PrintToString(copied);
    }
#endif
    d.Answer(*box);

    ExpectMenu(d, MenuOf(false, true));
    d.PressMenuKey(kCopyKey);
    // An exact match, without the caption, so text left from copying the box cannot satisfy the
    // wait.
    EXPECT_TRUE(d.WaitUntil([&] { return d.ClipboardText() == u"b (票数:0)\na (票数:1)\n"; }))
        << testing::PrintToString(d.ClipboardText());
    // OnCopyResults opens a box only when copying fails, so none may be open here.
    for (const auto& open : d.OpenMessageBoxes()) {
      ADD_FAILURE() << "a box is open: " << testing::PrintToString(open.text);
    }
  });
}

}  // namespace
