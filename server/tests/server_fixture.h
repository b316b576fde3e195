// Helpers that drive a running server window from a test script.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "fake_client.h"
#include "server_dlg.h"
#include "test_driver.h"

using Clients = std::vector<std::unique_ptr<FakeClient>>;

// Puts rows into the item list directly (top first), without the add
// dialog and without a broadcast.
void SeedItems(TestDriver& d, CTesselServerDlg& dlg, const std::vector<std::u16string>& names);

// Connects `n` more clients one by one. After each accept every listed client
// receives the list broadcast: `items` empty means MSG_ITEM_LIST_EMPTY.
// False (with a test failure) if a client is not served.
bool ConnectClients(Clients& clients, std::size_t n, const std::vector<std::u16string>& items = {});

// Presses "开始投票" and checks every client gets the list, then MSG_VOTE_START.
bool StartRound(TestDriver& d, Clients& clients, const std::vector<std::u16string>& items);

// `n` clients, then the items, then a round started.
bool OpenRound(TestDriver& d, CTesselServerDlg& dlg, Clients& clients, std::size_t n,
               const std::vector<std::u16string>& items);

// Checks that every client in `clients` receives exactly `text` as results
// and that the server shows it, '^' as line feeds, in its results box.
void ExpectResults(TestDriver& d, const std::vector<FakeClient*>& clients,
                   const std::u16string& text);

std::vector<FakeClient*> All(Clients& clients);
