// The Windows SDK as the layer uses it. Every file of this folder includes
// the SDK through here, never <windows.h> directly: Winsock 2 must come first,
// and USER32's A/W macros that share names with our own calls
// (CDialogEx::MessageBox, SetDlgItemText, GetDlgItemText, CMenu::AppendMenu)
// are undone, so that
// both sides of the layer mean the same functions.
#pragma once

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <commctrl.h>
#include <iphlpapi.h>
#include <mstcpip.h>
// clang-format on

#undef MessageBox
#undef SetDlgItemText
#undef GetDlgItemText
#undef AppendMenu

#define TESSEL_WINDOWS_SDK 1
