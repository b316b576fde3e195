// The end of a round: timer 1's monitor, the tally, and the results broadcast.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "voting_round.h"

class CDialogEx;

// Timer 1 of the main window, every 200 ms while a round is open or its
// results are due. `records` are the window's vote records; `lastResults`
// gets the published lines, each ended by '\n', as the results box shows them.
void RoundMonitor(CDialogEx& mainWnd, std::vector<VoteRecord>& records,
                  std::u16string& lastResults);

// One count per row; every record counts for its row. The records are released.
std::vector<std::uint32_t> Tally(std::size_t rows, std::vector<VoteRecord>& records);

// Sends MSG_RESULTS with `payload` (already scrambled) to every listed client.
void BroadcastResults(const std::vector<std::uint8_t>& payload);
