#include "receive_loop.h"

#include <array>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "client_dlg.h"
#include "client_template.h"
#include "message_box.h"
#include "server_stream.h"
#include "spoken_name.h"
#include "thread.h"
#include "wire.h"

namespace {

constexpr std::size_t kReceiveBytes = 2000;
constexpr unsigned kCountdownSeconds = 5;
constexpr unsigned kSimpleBeep = 0xFFFFFFFF;

class ReceiveLoop {
 public:
  explicit ReceiveLoop(const ReceiveContext& context)
      : window_(*context.window), connection_(*context.connection) {}

  void Run() {
    ServerStreamParser parser;
    std::array<std::uint8_t, kReceiveBytes> buffer;
    for (;;) {
      const sockets::WaitResult waited = WaitReadable();
      if (waited == sockets::WaitResult::Stopped) return;
      // A failed wait is a lost connection: a receive now could block with
      // nothing to wake it (Windows' shutdown wakes no recv).
      if (waited != sockets::WaitResult::Ready) break;
      const std::ptrdiff_t received =
          sockets::Recv(connection_.socket->Fd(), buffer.data(), buffer.size());
      if (received <= 0) break;
      ServerMessage message;
      try {
        parser.Feed(buffer.data(), static_cast<std::size_t>(received));
        // A disconnected connection shows nothing more of what it still holds.
        while (!connection_.closed && parser.Next(message)) {
          if (!Dispatch(message)) return;
        }
      } catch (const std::bad_alloc&) {
        // The stream's framing is lost with the bytes that could not be kept.
        ReportOutOfMemory();
        break;
      }
      if (parser.Broken() || connection_.closed) break;
    }
    if (!StopRequested()) Lost();
  }

 private:
  bool Change(const std::function<void()>& change) {
    return window_.ChangeWindowFor(connection_.generation, change);
  }

  // Stopped once the thread is asked to stop, whatever the wait gave.
  sockets::WaitResult WaitReadable() {
    const sockets::SocketFd fd = connection_.socket->Fd();
    std::vector<bool> ready;
    const sockets::WaitResult result = sockets::WaitReadable({&fd, 1}, ready, -1);
    return StopRequested() ? sockets::WaitResult::Stopped : result;
  }

  // False when the thread was asked to stop meanwhile.
  bool Dispatch(const ServerMessage& message) {
    switch (message.kind) {
      case MSG_ITEM_LIST_EMPTY:
        Change([&] { window_.GetListCtrl(IDC_ITEMS).DeleteAllItems(); });
        return true;
      case MSG_VOTE_START:
        return Countdown();
      case MSG_ITEM_LIST:
        ShowPayload(message, false);
        return true;
      case MSG_RESULTS:
        ShowPayload(message, true);
        return true;
      default:  // MSG_KEEPALIVE and anything unknown
        return true;
    }
  }

  // The socket is not read meanwhile; what arrives is handled afterwards.
  bool Countdown() {
    for (unsigned n = kCountdownSeconds; n >= 1; --n) {
      Change([&] {
        const char16_t digit = static_cast<char16_t>(u'0' + n);
        // Heard as the digit alone: a step is over before the next is due.
        window_.GetListCtrl(IDC_ITEMS).SetHeading(
            u"投票项目列表(准备开始,倒数" + std::u16string(1, digit) + u"秒)",
            std::u16string_view(&digit, 1));
        MessageBeep(kSimpleBeep);
      });
      if (!Sleep(1000)) return false;
    }
    Change([&] {
      window_.GetListCtrl(IDC_ITEMS).SetHeading(
          u"投票项目列表(投票已经开始，开始选择，再点击“投票”!)", u"投票已经开始");
      window_.EnableDlgItem(IDC_VOTE, TRUE);
    });
    return true;
  }

  void ShowPayload(const ServerMessage& message, bool results) {
    if (message.outOfMemory) return ReportOutOfMemory();
    // Under two bytes there is no text, not even its zero unit: nothing to show.
    if (message.payload.size() < 2) return;
    std::vector<std::u16string> rows;
    try {
      rows = SplitSegments(DecodeTextPayload(message.payload.data(), message.payload.size()));
    } catch (const std::bad_alloc&) {
      return ReportOutOfMemory();
    }
    Change([&] {
      CListCtrl list = window_.GetListCtrl(IDC_ITEMS);
      list.DeleteAllItems();
      // Each row goes to the top: the server's bottom row is our top row.
      for (const std::u16string& row : rows) list.InsertItem(0, row);
      MessageBeep(MB_ICONINFORMATION);
      if (results) {
        window_.EnableDlgItem(IDC_VOTE, FALSE);
        // Heard as the tally, in the list's order: «结果 Tea 票数 1 Coffee 票数 0».
        std::u16string tally = u"结果";
        for (int row = 0; row < list.GetItemCount(); ++row) {
          tally += u' ' + SpokenText(list.GetItemText(row));
        }
        list.SetHeading(u"投票项目列表(投票已全部结束,结果如下:)", tally);
      }
    });
  }

  static void ReportOutOfMemory() { AfxMessageBox(u"系统资源不足!"); }

  void Lost() {
    connection_.socket->Shutdown();
    bool wasConnected = false;
    Change([&] { wasConnected = window_.ShowConnectionLost(); });
    if (wasConnected) AfxMessageBox(u"服务器已断开连接!");
    Change([&] { window_.ClearConnectedFlag(); });
  }

  CTesselClientDlg& window_;
  Connection& connection_;
};

}  // namespace

unsigned ReceiveThreadProc(void* param) {
  const std::unique_ptr<ReceiveContext> context(static_cast<ReceiveContext*>(param));
  ReceiveLoop(*context).Run();
  return 0;
}
