// What assistive technology gets of our controls, where Qt's own interfaces
// fall short:
// - a static text tells each new text as an inserted text, whose words travel
//   with the event: a screen reader that asks for the name only once the
//   program answers again (after a pause on the UI thread) would otherwise
//   hear a text already gone;
// - an edit that is disabled is neither focusable nor editable, as it is for
//   the keyboard.
#pragma once

class QLabel;
class QString;

// Once per program, before the first dialog.
void InstallAccessibleControls();

// After `label` changed from `before` to its current text; a `live` one
// (a status line) is read out as well, a polite one at its pace.
void AnnounceStaticText(QLabel* label, const QString& before, bool live);
