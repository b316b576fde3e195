// The client's main window: connect, disconnect, vote, and the receive
// thread of the open connection.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "afxdefs.h"
#include "connection.h"
#include "dialog.h"
#include "single_instance.h"
#include "thread.h"

class CTesselClientDlg : public CDialogEx {
 public:
  CTesselClientDlg();
  ~CTesselClientDlg() override;

  // For the receive thread of connection `generation`: runs `change` on the
  // UI thread unless a newer connection has started or the window is
  // closing, so an old thread never changes what a newer connection shows.
  // Returns whether `change` ran.
  bool ChangeWindowFor(std::uint64_t generation, const std::function<void()>& change);
  // UI thread, for the receive thread that lost the connection: the window
  // returns to the not-connected state. Returns the connected flag.
  bool ShowConnectionLost();
  void ClearConnectedFlag() { connected_ = false; }

 protected:
  BOOL OnInitDialog() override;
  void OnBnClickedConnect();
  void OnBnClickedDisconnect();
  void OnClose();
  // Escape does nothing here: a stray key must not end a voter's round.
  void OnCancel() override {}
  void OnBnClickedVote();
  void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowNotConnected();
  bool StartReceiving(SocketPtr socket);
  // Stops and joins the receive thread and releases the single-instance
  // guard; idempotent, run by the close handler and again by the destructor.
  void TearDown();

  // Everything below is used on the UI thread only.
  bool connected_ = false;
  SingleInstanceGuard instance_;
  // The open connection; none when not connected.
  std::shared_ptr<Connection> connection_;
  // The generation of the latest connection; Disconnect leaves it, so the
  // receive thread of a disconnected connection still finishes what it shows.
  std::uint64_t generation_ = 0;
  bool closing_ = false;
  WorkerThread receiveThread_;
};
