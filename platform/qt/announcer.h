// What a screen reader reads out without the keyboard moving, where Qt 6.4's
// AT-SPI bridge and Orca 43 would leave it unsaid:
// - Orca reads the new name of the focused object, but the bridge sends the
//   object itself in place of the new name; SendNameChange sends the event
//   as AT-SPI defines it, on the bridge's own connection;
// - Orca reads no label's new text and no new row, but it reads a
//   notification when it shows: Announce shows the window's notification
//   object with the text.
#pragma once

class QAccessibleInterface;
class QObject;
class QString;
class QWidget;

// spoken_name.h's, for Qt's strings.
QString SpokenName(const QString& text);
QString SpokenText(const QString& text);

// Tells that `widget`'s accessible name is now `name`.
void SendNameChange(QWidget* widget, const QString& name);

// Reads `text` out as a notification of the window of `widget`, unless that
// window is not the active one (a box over it is read instead).
void Announce(QWidget* widget, const QString& text);
// Announce, decided now and told once the UI thread takes events again. A
// handler may hold the thread a second more (the add's 500 ms pause, then a
// broadcast); a screen reader that asks about the notification meanwhile gets
// no answer within its time limit (AT-SPI's 800 ms) and drops it as defunct.
void AnnounceWhenFree(QWidget* widget, const QString& text);

// The accessible interface of a window's notification object, or null when
// `object` is not one.
QAccessibleInterface* AnnouncerAccessible(QObject* object);
