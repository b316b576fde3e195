// The client's main window as data: template 102 and the ids its code uses.
#pragma once

#include "dialog_template.h"

inline constexpr int IDD_TESSELCLIENT_DIALOG = 102;
inline constexpr int IDR_MAINFRAME = 131;  // program icon

inline constexpr int IDC_SERVER_ADDRESS = 1000;
inline constexpr int IDC_PORT = 1001;
inline constexpr int IDC_CONNECT = 1003;
inline constexpr int IDC_DISCONNECT = 1004;
inline constexpr int IDC_ITEMS = 1005;
inline constexpr int IDC_VOTE = 1006;

const DialogTemplate& ClientDialogTemplate();
