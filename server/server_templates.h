// The server's dialog templates, as a resource script would declare them.
#pragma once

#include "dialog_template.h"

// Control ids of the main window (template 102).
inline constexpr int IDD_TESSELSERVER_DIALOG = 102;
inline constexpr int IDC_ITEM_LIST = 1005;
inline constexpr int IDC_ADD_ITEM = 1006;
inline constexpr int IDC_DELETE_ITEM = 1007;
inline constexpr int IDC_START_VOTE = 1010;
inline constexpr int IDC_ADDRESS = 1000;
inline constexpr int IDC_ONLINE_COUNT = 1001;
inline constexpr int IDC_STATUS = 1015;
inline constexpr int IDC_VOTE_PROGRESS = 1016;  // how many have voted in the round

// Commands of the item list's context menu.
inline constexpr int ID_END_ROUND = 32771;
inline constexpr int ID_COPY_RESULTS = 32772;

// Control ids of the add dialog (template 130).
inline constexpr int IDD_ADD_DIALOG = 130;
inline constexpr int IDC_NEW_NAME = 1013;
inline constexpr int IDC_ADD_THIS = 1014;
inline constexpr int IDC_FEEDBACK = 1012;

// The program icon.
inline constexpr int IDR_MAINFRAME = 133;

const DialogTemplate& ServerDialogTemplate();
const DialogTemplate& AddDialogTemplate();
