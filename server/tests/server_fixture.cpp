/*
 * Takes a server window through the stages most round tests share: clients connected, items
 * listed, round started, results shown. OpenRound chains the first three in a fixed order, since
 * clients that connect to an empty list expect the empty-list message. The helpers that await
 * messages read them off every client they are given, so the next stage finds nothing left over
 * but keep-alives.
 */
#include "server_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "client_registry.h"
#include "server_templates.h"
#include "wire.h"

void SeedItems(TestDriver& d, CTesselServerDlg& dlg, const std::vector<std::u16string>& names) {
  d.OnUiThread([&] {
    CListCtrl list = dlg.GetListCtrl(IDC_ITEM_LIST);
    for (std::size_t row = 0; row < names.size(); ++row) {
      list.InsertItem(static_cast<int>(row), names[row]);
    }
  });
}

bool ConnectClients(Clients& clients, std::size_t n, const std::vector<std::u16string>& items) {
  const std::int32_t kind = items.empty() ? MSG_ITEM_LIST_EMPTY : MSG_ITEM_LIST;
  // Each accept is a broadcast to all: with n = 3 and no earlier clients, the first reads three
  // lists, the second two and the last one.
  for (std::size_t k = 0; k < n; ++k) {
    clients.push_back(std::make_unique<FakeClient>());
    if (!clients.back()->Connect()) {
      ADD_FAILURE() << "connect failed";
      return false;
    }
    // The newcomer and everyone before it receive the list, in list order.
    for (auto& client : clients) {
      auto m = client->NextSkippingKeepAlives(10s);
      if (!m || m->kind != kind) {
        ADD_FAILURE() << "client not served after accept " << clients.size();
        return false;
      }
      if (!items.empty()) {
        EXPECT_EQ(m->units, ItemListUnits(items));
      }
    }
  }
  return true;
}

// The items must already be in the window's list; `items` is only what the clients are expected to
// read.
bool StartRound(TestDriver& d, Clients& clients, const std::vector<std::u16string>& items) {
  d.Click(IDC_START_VOTE);
  for (auto& client : clients) {
    auto list = client->NextSkippingKeepAlives(10s);
    if (!list || list->kind != MSG_ITEM_LIST) {
      ADD_FAILURE() << "no item list at round start";
      return false;
    }
    EXPECT_EQ(list->units, ItemListUnits(items));
  }
  for (auto& client : clients) {
    auto start = client->NextSkippingKeepAlives(10s);
    if (!start || start->kind != MSG_VOTE_START) {
      ADD_FAILURE() << "no start signal";
      return false;
    }
  }
  return true;
}

bool OpenRound(TestDriver& d, CTesselServerDlg& dlg, Clients& clients, std::size_t n,
               const std::vector<std::u16string>& items) {
  if (!ConnectClients(clients, n)) return false;
  SeedItems(d, dlg, items);
  return StartRound(d, clients, items);
}

// A failed ASSERT ends this helper but not its caller, and then the results box may stay
// unanswered.
void ExpectResults(TestDriver& d, const std::vector<FakeClient*>& clients,
                   const std::u16string& text) {
  for (FakeClient* client : clients) {
    auto m = client->NextSkippingKeepAlives(10s);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->kind, MSG_RESULTS);
    // Size in bytes, two for each unit and the closing zero: "a (票数:2)^" has 9 units, so 20.
    EXPECT_EQ(m->size, static_cast<std::int32_t>(2 * (text.size() + 1)));
    EXPECT_EQ(m->units, text + u'\0');
  }
  auto box = d.WaitMessageBox(10s);
  ASSERT_TRUE(box);
  std::u16string shown = text;
  std::replace(shown.begin(), shown.end(), u'^', u'\n');
  EXPECT_EQ(box->caption, u"结果如下:");
  EXPECT_EQ(box->text, shown);
  EXPECT_EQ(box->ownerTemplateId, IDD_TESSELSERVER_DIALOG);
  d.Answer(*box);
}

// The pointers are valid as long as `clients` keeps its elements.
std::vector<FakeClient*> All(Clients& clients) {
  std::vector<FakeClient*> all;
  for (auto& client : clients) all.push_back(client.get());
  return all;
}
