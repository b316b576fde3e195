// The end of a round: timer 1's monitor, the tally, and the results broadcast.
#pragma once

#include <cstdint>
#include <vector>

#include "voting_round.h"

class CTesselServerDlg;

// Timer 1, every 200 ms while a round is open or its results are due.
void RoundMonitor(CTesselServerDlg& dlg);

// One count per row; every record counts for its row. The records are released.
std::vector<std::uint32_t> Tally(std::size_t rows, std::vector<VoteRecord>& records);

// Sends MSG_RESULTS with `payload` (already scrambled) to every listed client.
void BroadcastResults(const std::vector<std::uint8_t>& payload);
