// The system clipboard.
#pragma once

#include <string_view>

#include "afxdefs.h"

class CDialogEx;

// UI thread only. Puts `text` on the clipboard as plain text, for `owner`'s
// program; each '\n' becomes the system's line end. FALSE if the clipboard
// could not be had.
BOOL SetClipboardText(CDialogEx& owner, std::u16string_view text);
