#include "vote_progress.h"

#include <string>

#include "dialog.h"
#include "server_templates.h"

std::u16string VoteProgressText(const RoundProgress& progress) {
  const std::string figure =
      std::to_string(progress.voted) + '/' + std::to_string(progress.voted + progress.waiting);
  return u"已投票:" + std::u16string(figure.begin(), figure.end());
}

void ShowVoteProgress(CDialogEx& mainWnd) {
  const std::u16string text = VoteProgressText(CurrentRoundProgress());
  if (mainWnd.GetDlgItemText(IDC_VOTE_PROGRESS) != text) {
    mainWnd.SetDlgItemText(IDC_VOTE_PROGRESS, text);
  }
}

void ClearVoteProgress(CDialogEx& mainWnd) { mainWnd.SetDlgItemText(IDC_VOTE_PROGRESS, u""); }
