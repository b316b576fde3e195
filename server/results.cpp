/*
 * Ends a voting round and publishes its outcome. On each tick RoundMonitor reads the voting flag:
 * while it is set, only the progress text is refreshed; once it is clear, the tick stops the
 * timer, counts the records, sends the payload, resets the round and shows the text in a box. Row
 * order ties the steps together, since a record names its item by row index.
 */
#include "results.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <utility>

#include "app.h"
#include "broadcast.h"
#include "client_registry.h"
#include "dialog.h"
#include "item_list.h"
#include "server_templates.h"
#include "socket_ops.h"
#include "thread.h"
#include "vote_progress.h"
#include "wait_cursor.h"
#include "wire.h"

namespace {

constexpr unsigned kHeaderToPayloadMs = 200;

}  // namespace

std::vector<std::uint32_t> Tally(std::size_t rows, std::vector<VoteRecord>& records) {
  std::vector<std::uint32_t> counts(rows, 0);
  for (const VoteRecord& record : records) {
    // A negative index or one past the last row is skipped, which keeps the subscript inside
    // `counts`. With 2 rows and indexes 0, 1, 1, 5 the result is {1, 2}.
    if (record.itemIndex >= 0 && static_cast<std::size_t>(record.itemIndex) < rows) {
      ++counts[static_cast<std::size_t>(record.itemIndex)];
    }
  }
  records.clear();
  return counts;
}

void BroadcastResults(const std::vector<std::uint8_t>& payload) {
  const CWaitCursor busy;  // about one pause
  const auto header = EncodeHeader(MSG_RESULTS, static_cast<std::int32_t>(payload.size()));
  // A client that took nothing of the header gets no payload.
  const BroadcastStep steps[] = {{header, kHeaderToPayloadMs}, {payload, 0}};
  // Held until SendToAll returns, its pause included, so other users of the lock wait that long.
  std::lock_guard lock(g_clientListLock);
  SendToAll(g_clients, steps, kHeaderToPayloadMs);
}

void RoundMonitor(CDialogEx& mainWnd, std::vector<VoteRecord>& records,
                  std::u16string& lastResults) {
  if (g_votingFlag.load(std::memory_order_acquire) != 0) {
    mainWnd.SetDlgItemText(IDC_STATUS, u"投票进行中..");
    ShowVoteProgress(mainWnd);  // after the status line, which it never cuts short
    return;
  }
  // Stopped first: the message box below dispatches messages, and a further tick would publish
  // zero counts from the records Tally has emptied.
  mainWnd.KillTimer(kRoundMonitorTimer);
  mainWnd.SetDlgItemText(IDC_STATUS, u"投票已结束,结果已发往客户端!");
  ShowVoteProgress(mainWnd);  // the final figure, kept until the next start
  mainWnd.SetDlgItemToolTip(IDC_STATUS, u"");

  std::u16string text;
  std::vector<std::uint8_t> payload;
  try {
    const std::vector<std::u16string> rows = ReadItemRows(mainWnd);
    const std::vector<std::uint32_t> counts = Tally(rows.size(), records);
    std::vector<std::pair<std::u16string, std::uint32_t>> tally;
    tally.reserve(rows.size());
    for (std::size_t row = 0; row < rows.size(); ++row) tally.emplace_back(rows[row], counts[row]);
    text = BuildResultsText(tally);
    payload = BuildResultsPayload(tally);
  } catch (const std::bad_alloc&) {
    AfxExitProcess(0);
  }

  BroadcastResults(payload);
  ResetRoundState();
  mainWnd.EnableDlgItem(IDC_ADD_ITEM, TRUE);
  mainWnd.EnableDlgItem(IDC_DELETE_ITEM, TRUE);
  mainWnd.EnableDlgItem(IDC_START_VOTE, TRUE);

  std::replace(text.begin(), text.end(), kSeparator, u'\n');
  // Stored before the box opens, because MessageBox returns only when it is answered.
  lastResults = text;
  mainWnd.MessageBox(text, u"结果如下:", MB_OK);
}
