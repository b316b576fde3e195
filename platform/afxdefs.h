// Types and constants of the dialog framework, under their SDK names. On
// Windows the layer's own files see the SDK's definitions (the same types and
// values) instead; programs never include the SDK.
#pragma once

#include <cstdint>

using BOOL = int;
using UINT = unsigned int;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;

#ifndef TESSEL_WINDOWS_SDK
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

// Message box buttons and icons.
inline constexpr UINT MB_OK = 0x00000000;
inline constexpr UINT MB_OKCANCEL = 0x00000001;
inline constexpr UINT MB_ICONQUESTION = 0x00000020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
inline constexpr UINT MB_ICONINFORMATION = 0x00000040;
inline constexpr UINT MB_TYPEMASK = 0x0000000F;
inline constexpr UINT MB_ICONMASK = 0x000000F0;

// Dialog and message box results.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// List view styles.
inline constexpr UINT LVS_SINGLESEL = 0x0004;
inline constexpr UINT LVS_SHOWSELALWAYS = 0x0008;
inline constexpr UINT LVS_EX_GRIDLINES = 0x00000001;
inline constexpr UINT LVS_EX_FULLROWSELECT = 0x00000020;
inline constexpr UINT LVS_EX_FLATSB = 0x00000100;
inline constexpr int LVCFMT_LEFT = 0x0000;

// Menu item flags.
inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
#endif

// A point in screen coordinates, as MFC's CPoint. A context menu asked for
// by the keyboard comes at (-1, -1).
struct CPoint {
  int x = 0;
  int y = 0;
  bool FromKeyboard() const { return x == -1 && y == -1; }
};
