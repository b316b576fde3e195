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
