// The parts of the test driver that are the same on both implementations.
#include "test_driver.h"

#include <thread>

#include "ui_thread.h"

// The condition itself fills `found`, so the box returned is the one the last poll saw; it stays
// empty when the wait runs out.
std::optional<MessageBoxInfo> TestDriver::WaitMessageBox(std::chrono::milliseconds wait) {
  std::optional<MessageBoxInfo> found;
  WaitUntil(
      [&] {
        auto open = OpenMessageBoxes();
        if (!open.empty()) found = open.front();
        return found.has_value();
      },
      wait);
  return found;
}

// Tests the condition before the deadline, so it runs at least once, even with a wait of zero.
bool TestDriver::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds wait) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void TestDriver::OnUiThread(const std::function<void()>& fn) { RunOnUiThread(fn); }
