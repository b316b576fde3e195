// The server's start-up failures.
#include <gtest/gtest.h>

#include <cstdio>

#include "client_registry.h"
#include "server_dlg.h"
#include "server_templates.h"
#include "test_driver.h"

namespace {

// Another program holds port 8888 on this machine's address: the box is
// owned by the main window, which is not yet on the screen, and once it is
// answered the server ends with status 0.
TEST(StartUp, TheFailureBoxIsOwnedByTheMainWindow) {
  EXPECT_EXIT(
      {
        [[maybe_unused]] const sockets::SocketFd taken = OpenListener();
        CTesselServerDlg dlg;
        TestDriver::Run(dlg, [&](TestDriver& d) {
          const auto box = d.WaitMessageBox();
          if (!box) return;
          std::fprintf(stderr, "box %s, owned by %d\n",
                       box->text == u"网络连接失败,请重试!" ? "of the port" : "of something else",
                       box->ownerTemplateId);
          d.Answer(*box);
        });
      },
      testing::ExitedWithCode(0),
      "box of the port, owned by " + std::to_string(IDD_TESSELSERVER_DIALOG));
}

}  // namespace
