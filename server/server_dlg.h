// The organiser's main window: the item list, the buttons that edit it and
// start a round, the server address and the online count.
#pragma once

#include <string>
#include <vector>

#include "dialog.h"
#include "single_instance.h"
#include "voting_round.h"

class CTesselServerDlg : public CDialogEx {
 public:
  CTesselServerDlg();
  ~CTesselServerDlg() override;

  // Written by the receive thread while a round is open, read and cleared by
  // timer 1 once the round has ended.
  std::vector<VoteRecord>& VoteRecords() { return m_voteRecords; }

 protected:
  BOOL OnInitDialog() override;
  void OnClose();
  // Escape does nothing here: a stray key must not end the server, whose
  // close handler alone lets the voters and the round go.
  void OnCancel() override {}
  void OnTimer(UINT_PTR id);
  void OnBnClickedAdd();
  void OnBnClickedDelete();
  void OnBnClickedStart();
  // The item list's menu: end the open round, copy the last round's results.
  void OnContextMenu(int controlId, CPoint point);
  void OnEndRound();
  void OnCopyResults();

  DECLARE_MESSAGE_MAP()

 private:
  // Stops the threads and releases what they share; safe to run twice (the
  // close handler runs it, the destructor again).
  void ReleaseAll();

  SingleInstanceGuard m_instanceGuard;
  std::vector<VoteRecord> m_voteRecords;
  std::u16string m_lastResults;  // of the last round, one line each; empty before the first
};
