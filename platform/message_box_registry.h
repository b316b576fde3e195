// The message boxes open now and shown so far, and the beeps. UI thread only,
// except BeepLog (Qt only: on Windows programs call USER32's MessageBeep, and
// the test driver hooks it). On Windows any thread. Private to the layer; the
// test driver reads it.
#pragma once

#include <vector>

#include "message_box.h"

std::vector<MessageBoxInfo> OpenMessageBoxInfos();  // not yet answered, oldest first
// Starts the record of the boxes shown (and, on Qt, the beeps) afresh. Only
// the test driver calls it: the programs keep no record.
void RecordMessageBoxes();
std::vector<MessageBoxInfo> MessageBoxInfoHistory();  // since RecordMessageBoxes
// Presses `button` (IDOK, IDCANCEL) of the box; false if it is not open.
bool AnswerMessageBox(int serial, int button);
// True once the box has gone from the screen.
bool MessageBoxClosed(int serial);
std::vector<UINT> BeepLog();  // since RecordMessageBoxes
