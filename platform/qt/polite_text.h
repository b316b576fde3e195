// A polite live static (ControlTemplate::politeIntervalMs): its new texts
// reach the screen reader at the pace of LiveThrottle, through Announce.
#pragma once

class QLabel;
class QWidget;

// The label's property that holds its interval in milliseconds (0 or none:
// not polite).
inline constexpr const char* kPoliteIntervalProperty = "tesselPoliteMs";

// `label`, a polite live static, has a new text: told now or when its
// interval is up, whatever its text is then.
void AnnouncePolitely(QLabel* label);

// Another live text of `window` was told just now: its polite texts wait.
void HoldPoliteTexts(QWidget* window);
