// The organiser's line of how many of the round's voters have voted.
#include <gtest/gtest.h>

#include <set>
#include <variant>

#include "client_registry.h"
#include "server_fixture.h"
#include "server_templates.h"
#include "voting_round.h"
#include "wire.h"

namespace {

// The ballots below all name "a": the tests are about how many have voted, not for what.
const std::vector<std::u16string> kItems = {u"b", u"a"};

struct Vote {
  std::size_t client;
};
struct Leave {  // waits until the server has dropped the client
  std::size_t client;
};
struct EndEarly {};  // the list's menu, «结束本轮投票», OK
struct Results {};   // every client still there gets them; the box is read, then closed
struct NextRound {};
using Action = std::variant<Vote, Leave, EndEarly, Results, NextRound>;

// One action and the text the progress line must reach before the next action starts.
struct Step {
  Action action;
  std::u16string line;  // the line afterwards
};

struct ProgressCase {
  const char* label;
  std::size_t clients;
  // The line once the round is open, before any ballot.
  std::u16string atStart;
  std::vector<Step> steps;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.label; }

class VoteProgress : public testing::TestWithParam<ProgressCase> {};

// Follows the line through a whole round and beyond, waiting after each action, so the steps
// cannot overtake one another.
TEST_P(VoteProgress, CountsTheRoundsVoters) {
  const ProgressCase& c = GetParam();
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    // Empty only until a round has run: afterwards the last figures stay, as the steps after
    // Results show.
    EXPECT_EQ(d.Text(IDC_VOTE_PROGRESS), u"") << "before the first round";
    Clients clients;
    // Clients who left keep their place in `clients`, so the numbers in later steps still fit;
    // this set tells Results whom to skip.
    std::set<std::size_t> gone;
    ASSERT_TRUE(OpenRound(d, dlg, clients, c.clients, kItems));
    auto line = [&] { return d.Text(IDC_VOTE_PROGRESS); };
    ASSERT_TRUE(d.WaitUntil([&] { return line() == c.atStart; }))
        << "at the start: " << testing::PrintToString(line());

    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      // Adds the step's number to any failure below, since several steps may expect the same line.
      SCOPED_TRACE(testing::Message() << "step " << i);
      if (const auto* vote = std::get_if<Vote>(&step.action)) {
        clients[vote->client]->SendBallot(u"a");
      } else if (const auto* leave = std::get_if<Leave>(&step.action)) {
        // Taken before the abort, or a quick drop would go unnoticed and the wait would fail.
        const std::uint32_t before = g_clientCount.load();
        clients[leave->client]->Abort();
        gone.insert(leave->client);
        ASSERT_TRUE(d.WaitUntil([&] { return g_clientCount.load() < before; }));
      } else if (std::holds_alternative<EndEarly>(step.action)) {
        d.OpenContextMenu(IDC_ITEM_LIST);
        // The key is meant for the menu, so it must be open first.
        ASSERT_TRUE(d.WaitMenu());
        d.PressMenuKey(u'e');
        auto question = d.WaitMessageBox();
        ASSERT_TRUE(question);
        d.Answer(*question, IDOK);
      } else if (std::holds_alternative<Results>(step.action)) {
        // Besides checking them, this takes the results off each queue. NextRound needs that,
        // because StartRound expects the item list as the next message that is not a keep-alive.
        for (std::size_t n = 0; n < clients.size(); ++n) {
          if (gone.count(n) != 0) continue;
          auto m = clients[n]->NextSkippingKeepAlives(10s);
          ASSERT_TRUE(m);
          ASSERT_EQ(m->kind, MSG_RESULTS);
        }
        auto box = d.WaitMessageBox(10s);
        ASSERT_TRUE(box);
        EXPECT_EQ(box->caption, u"结果如下:");
        // Read at once, with the box still open: ending the round must not clear or change the
        // figures.
        EXPECT_EQ(line(), step.line) << "while the results are shown";
        d.Answer(*box);
      } else if (std::holds_alternative<NextRound>(step.action)) {
        // The items are still listed from OpenRound, so only the start is repeated.
        ASSERT_TRUE(StartRound(d, clients, kItems));
      }
      EXPECT_TRUE(d.WaitUntil([&] { return line() == step.line; }))
          << testing::PrintToString(line());
    }
  });
}

// In the first case client 2 leaves without having voted, so 1 of 3 becomes 1 of 2; client 0's
// ballot makes it 2 of 2 and ends the round. Client 1 then leaves after the end, and the line
// keeps 2 of 2. In the second case the early end leaves 1 of 3 standing, and only the new round
// sets it back to 0 of 3.
INSTANTIATE_TEST_SUITE_P(Cases, VoteProgress,
                         testing::Values(
                             // The round ends by itself once both who are left have voted; a
                             // departure after that changes no figure of the round.
                             ProgressCase{"BallotsAndADeparture",
                                          3,
                                          u"已投票:0人,共3人",
                                          {{Vote{1}, u"已投票:1人,共3人"},
                                           {Leave{2}, u"已投票:1人,共2人"},
                                           {Vote{0}, u"已投票:2人,共2人"},
                                           {Results{}, u"已投票:2人,共2人"},
                                           {Leave{1}, u"已投票:2人,共2人"}}},
                             ProgressCase{"EndedEarlyThenANewRound",
                                          3,
                                          u"已投票:0人,共3人",
                                          {{Vote{1}, u"已投票:1人,共3人"},
                                           {EndEarly{}, u"已投票:1人,共3人"},
                                           {Results{}, u"已投票:1人,共3人"},
                                           {NextRound{}, u"已投票:0人,共3人"},
                                           {Vote{2}, u"已投票:1人,共3人"}}}),
                         [](const testing::TestParamInfo<ProgressCase>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
