// The organiser's main window: the item list, the buttons that edit it and
// start a round, the server address and the online count.
#pragma once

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

  DECLARE_MESSAGE_MAP()

 private:
  // Stops the threads and releases what they share; safe to run twice (the
  // close handler runs it, the destructor again).
  void ReleaseAll();

  SingleInstanceGuard m_instanceGuard;
  std::vector<VoteRecord> m_voteRecords;
};
