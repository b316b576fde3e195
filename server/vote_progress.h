// The organiser's line of how many of the round's voters have voted: shown
// from the round's start, kept with its final figure after the round's end
// until the next start, empty before the first round.
#pragma once

#include <string>

#include "voting_round.h"

class CDialogEx;

// «已投票:<voted>人,共<voted + waiting>人»: words between the numbers, which
// no reader takes for one number (OCR read «1/3» as 173).
std::u16string VoteProgressText(const RoundProgress& progress);

// Timer 1 (UI thread): the line from the listed voters now, written only
// when it changed (a screen reader is told each new text).
void ShowVoteProgress(CDialogEx& mainWnd);

// Round start: empty until timer 1's first tick of the round, so that the
// status line is told first.
void ClearVoteProgress(CDialogEx& mainWnd);
