/*
 * Turns a fresh count of the listed voters into one line of text and keeps the main window's
 * control in step with it.
 */
#include "vote_progress.h"

#include <string>

#include "dialog.h"
#include "server_templates.h"

std::u16string VoteProgressText(const RoundProgress& progress) {
  const std::string voted = std::to_string(progress.voted);
  // 3 voted and 2 waiting give 5; a voter dropped from the list leaves the total too.
  const std::string voters = std::to_string(progress.voted + progress.waiting);
  // Digits are ASCII, so copying char by char yields valid UTF-16.
  return u"已投票:" + std::u16string(voted.begin(), voted.end()) + u"人,共" +
         std::u16string(voters.begin(), voters.end()) + u"人";
}

void ShowVoteProgress(CDialogEx& mainWnd) {
  const std::u16string text = VoteProgressText(CurrentRoundProgress());
  // Comparing with the control itself leaves no cached text to go stale after ClearVoteProgress.
  if (mainWnd.GetDlgItemText(IDC_VOTE_PROGRESS) != text) {
    mainWnd.SetDlgItemText(IDC_VOTE_PROGRESS, text);
  }
}

void ClearVoteProgress(CDialogEx& mainWnd) { mainWnd.SetDlgItemText(IDC_VOTE_PROGRESS, u""); }
