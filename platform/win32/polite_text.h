// A polite live static (ControlTemplate::politeIntervalMs) on Windows: its
// new texts are told as live region changes at the pace of LiveThrottle, by
// a timer of the control's own window. Private to the layer; UI thread only.
#pragma once

#include <map>
#include <string>

#include "live_throttle.h"
#include "windows_sdk.h"

class DialogWindow;

struct PoliteText {
  LiveThrottle pace;
  std::wstring told;  // the last text told
};

// EVENT_OBJECT_LIVEREGIONCHANGED, which the headers give only to programs
// built for Windows 8 or later; Windows 7 passes it on like any other event.
inline constexpr DWORD kLiveRegionChanged = 0x8019;

// `control`, polite static `polite` of its dialog, has a new text: told now
// or when its interval is up, whatever its text is then.
void TellPolitely(HWND control, PoliteText& polite);

// Another live text of `window` was told just now: its polite texts wait.
void HoldPoliteTexts(DialogWindow& window);
