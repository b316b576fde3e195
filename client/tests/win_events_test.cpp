// What a Windows screen reader is told of the voter's window.
#include <gtest/gtest.h>

#include "client_test_support.h"
#include "win_event_recorder.h"
#include "wire.h"

// Each step of the countdown is the list's new name, told as a name change
// of the list, which has the keyboard.
TEST(ClientWinEvents, CountdownStepsAreNameChangesOfTheList) {
  RunConnected([](TestDriver& d, FakeServer& server) {
    WinEventRecorder heard(d);
    ASSERT_TRUE(heard.Hooked());
    server.Send(Int32(MSG_VOTE_START));
    EXPECT_TRUE(d.WaitUntil([&] { return heard.Count(EVENT_OBJECT_NAMECHANGE, IDC_ITEMS) >= 2; }));
  });
}
