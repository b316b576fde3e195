// Worker threads: stopped without force, and their requests to the UI thread.
#include "thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "dialog.h"
#include "message_box.h"
#include "socket_ops.h"
#include "test_driver.h"
#include "ui_thread.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(WorkerThread, StopWakesSleepAndWait) {
  struct Probe {
    std::atomic<bool> slept{true};
    std::atomic<bool> polled{false};
  } probe;
  WorkerThread thread;
  ASSERT_TRUE(thread.Start(
      [](void* p) -> unsigned {
        auto* probe = static_cast<Probe*>(p);
        probe->slept = Sleep(60'000);
        std::vector<bool> ready;
        probe->polled = sockets::WaitReadable({}, ready, 60'000) == sockets::WaitResult::Stopped &&
                        StopRequested();
        return 7;
      },
      &probe));
  const auto start = Clock::now();
  thread.Stop();
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
  EXPECT_FALSE(probe.slept);
  EXPECT_TRUE(probe.polled);
  EXPECT_FALSE(thread.Running());
  EXPECT_EQ(thread.ExitCode(), 7u);
  EXPECT_TRUE(Sleep(1));    // outside a worker: a plain sleep
  std::vector<bool> ready;  // outside a worker nothing stops a wait
  EXPECT_EQ(sockets::WaitReadable({}, ready, 0), sockets::WaitResult::TimedOut);
}

class WorkerDlg : public CDialogEx {
 public:
  WorkerDlg()
      : CDialogEx({300,
                   u"Worker",
                   9,
                   100,
                   40,
                   false,
                   false,
                   {{1, ControlKind::Static, u"start", 5, 5, 80, 8},
                    {2, ControlKind::PushButton, u"Press", 5, 20, 40, 14}}}) {}
  WorkerThread worker;
  std::atomic<int> boxResult{0};
  std::atomic<int> reads{0};
  std::atomic<int> presses{0};

  void StartReader() {
    worker.Start(
        [](void* p) -> unsigned {
          auto* dlg = static_cast<WorkerDlg*>(p);
          while (!StopRequested()) {
            dlg->SetDlgItemText(1, u"busy");
            ++dlg->reads;
          }
          return 0;
        },
        this);
  }
  // Its box comes only once the worker has been asked to stop.
  void StartBoxAfterTheStop() {
    worker.Start(
        [](void* p) -> unsigned {
          auto* dlg = static_cast<WorkerDlg*>(p);
          while (Sleep(60'000)) {
          }
          dlg->boxResult = AfxMessageBox(u"after the stop");
          return 0;
        },
        this);
  }
  void StartBox() {
    worker.Start(
        [](void* p) -> unsigned {
          auto* dlg = static_cast<WorkerDlg*>(p);
          dlg->boxResult = AfxMessageBox(u"from a worker");
          return 0;
        },
        this);
  }

 protected:
  void OnClose() {
    worker.Stop();  // joins while the worker keeps asking the UI thread
    CDialogEx::OnClose();
  }
  void OnPress() { ++presses; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(WorkerDlg)
ON_WM_CLOSE()
ON_BN_CLICKED(2, &WorkerDlg::OnPress)
END_MESSAGE_MAP()

TEST(WorkerThread, JoinOnTheUiThreadServesTheWorkersRequests) {
  WorkerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    d.OnUiThread([&] { dlg.StartReader(); });
    EXPECT_TRUE(d.WaitUntil([&] { return dlg.reads > 10; }));
    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
  });
  EXPECT_FALSE(dlg.worker.Running());
}

TEST(WorkerThread, BoxFromAWorkerHasNoOwnerAndWaitsForTheAnswer) {
  WorkerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    d.OnUiThread([&] { dlg.StartBox(); });
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->ownerTemplateId, 0);
    EXPECT_EQ(box->caption, ProgramName());
    // The main window stays usable meanwhile: a user can press its buttons.
    d.Click(2);
    EXPECT_TRUE(d.WaitUntil([&] { return dlg.presses == 1; })) << "the box blocks the main window";
    EXPECT_TRUE(dlg.worker.Running());
    d.Answer(*box);
    EXPECT_TRUE(d.WaitUntil([&] { return dlg.boxResult == IDOK; }));

    // A worker stopped while its box is open goes on at once.
    d.OnUiThread([&] { dlg.StartBox(); });
    ASSERT_TRUE(d.WaitMessageBox());
    d.CloseDialog();
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenDialogCount() == 0; }));
    EXPECT_TRUE(d.WaitUntil([&] { return d.OpenMessageBoxes().empty(); }));
  });
  EXPECT_EQ(dlg.boxResult, IDCANCEL);
}

// The client closed just before «服务器已断开连接!» appears: a worker asked to
// stop before its box shows none, and the close does not wait for a user.
TEST(WorkerThread, AStopBeforeTheBoxEndsItAtOnce) {
  WorkerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    d.OnUiThread([&] {
      dlg.StartBoxAfterTheStop();
      dlg.worker.RequestStop();
    });
    EXPECT_TRUE(d.WaitUntil([&] { return !dlg.worker.Running(); })) << "the box outlived the stop";
    EXPECT_EQ(dlg.boxResult, IDCANCEL);
    EXPECT_TRUE(d.MessageBoxHistory().empty());
  });
}

TEST(UiThread, RequestsAreServedInsideAModalLoopThatARequestOpened) {
  WorkerDlg dlg;
  TestDriver::Run(dlg, [&](TestDriver& d) {
    // The box's modal loop runs inside the posted request; the driver's own
    // requests must still be served meanwhile.
    PostToUiThread([&] { dlg.MessageBox(u"nested", u"caption", MB_OK); });
    auto box = d.WaitMessageBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(d.Text(1), u"start");
    d.Answer(*box);
  });
}

}  // namespace
