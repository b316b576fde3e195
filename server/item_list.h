// The voting items: the rows of the main window's list control, the only
// store of them, and their broadcast to every listed client.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "broadcast.h"

class CDialogEx;

// Heading and styles of the item list control.
void InitItemList(CDialogEx& mainWnd);

// All rows, top first, read in one go on the UI thread (from a worker the UI
// thread carries the read out), so that the list is never seen half-changed.
std::vector<std::u16string> ReadItemRows(CDialogEx& mainWnd);

// The list message as every client gets it: the 4-byte MSG_ITEM_LIST_EMPTY
// alone, or the header, 500 ms, the payload (scrambled but for its zero unit).
struct ItemListMessage {
  std::array<std::uint8_t, 8> header{};
  std::vector<std::uint8_t> payload;         // empty: no items
  std::vector<BroadcastStep> Steps() const;  // pointing into this message
};
// From the rows as they are now. Out of memory: the message, then the process ends.
ItemListMessage BuildItemListMessage(CDialogEx& mainWnd);

// Sends the current list (or MSG_ITEM_LIST_EMPTY) to every listed client.
// Never call it with the client list lock held. False when the calling worker
// was asked to stop during a pause (the send sequence is then abandoned).
bool BroadcastItemList(CDialogEx& mainWnd);

// The delete button's action: the selected row goes after a confirmation.
void DeleteSelectedItem(CDialogEx& mainWnd);
