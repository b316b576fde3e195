// What a Windows screen reader is told of the organiser's window.
#include <gtest/gtest.h>

#include <chrono>

#include "server_fixture.h"
#include "server_templates.h"
#include "win_event_recorder.h"

using namespace std::chrono_literals;

// A live status text tells each new text as a live region's change; the
// online count, set again every second, only when it changes.
TEST(ServerWinEvents, StatusTextsAreLiveRegions) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    WinEventRecorder heard(d);
    ASSERT_TRUE(heard.Hooked());
    d.Click(IDC_ADD_ITEM);
    ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 2; }));
    d.SetText(IDC_NEW_NAME, u"Tea");
    d.Click(IDC_ADD_THIS);
    EXPECT_TRUE(d.WaitUntil([&] { return heard.Count(kLiveRegionChanged, IDC_FEEDBACK) > 0; }));
    // Cleared after its pause: nothing more to read.
    EXPECT_FALSE(
        d.WaitUntil([&] { return heard.Count(kLiveRegionChanged, IDC_FEEDBACK) > 1; }, 1500ms));
    EXPECT_EQ(heard.Count(kLiveRegionChanged, IDC_ONLINE_COUNT), 0);
    d.PressEscape();
    ASSERT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 1; }));
  });
}

// The line of who has voted is a polite live region: told after the status
// line, at most every 2 s, its latest figure last; the status line still
// tells each of its texts at once.
TEST(ServerWinEvents, VoteProgressIsToldPolitely) {
  CTesselServerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    WinEventRecorder heard(d);
    ASSERT_TRUE(heard.Hooked());
    Clients clients;
    ASSERT_TRUE(OpenRound(d, dlg, clients, 4, {u"b", u"a"}));
    for (std::size_t i = 0; i < 3; ++i) clients[i]->SendBallot(u"a");
    ASSERT_TRUE(d.WaitUntil([&] {
      const auto told = heard.Heard(kLiveRegionChanged, IDC_VOTE_PROGRESS);
      return !told.empty() && told.back().text == u"已投票:3人,共4人";
    }));
    clients[3]->SendBallot(u"b");
    auto box = d.WaitMessageBox(10s);
    ASSERT_TRUE(box);
    ASSERT_TRUE(d.WaitUntil([&] {
      return heard.Heard(kLiveRegionChanged, IDC_VOTE_PROGRESS).back().text == u"已投票:4人,共4人";
    })) << "the final figure while the results are shown";
    d.Answer(*box);

    const auto status = heard.Heard(kLiveRegionChanged, IDC_STATUS);
    ASSERT_EQ(status.size(), 2u);  // «投票进行中..», «投票已结束,结果已发往客户端!»
    const auto progress = heard.Heard(kLiveRegionChanged, IDC_VOTE_PROGRESS);
    // The times are the system's tick counts, coarser than the pace's clock.
    constexpr auto kInterval = 1980ms;
    EXPECT_GE(progress.front().at - status.front().at, kInterval) << "cut the status line short";
    EXPECT_GE(progress.back().at - status.back().at, kInterval) << "cut the status line short";
    for (std::size_t i = 1; i < progress.size(); ++i) {
      EXPECT_GE(progress[i].at - progress[i - 1].at, kInterval) << "told " << i << " too soon";
      EXPECT_NE(progress[i].text, progress[i - 1].text);
    }
  });
}
