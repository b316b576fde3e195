// Under a window manager, a click on a window that a modal dialog or box
// blocks gives that window the keyboard, where no key reaches a control
// (Qt's own hand-over to the modal window is refused by the manager). As on
// the platform the programs were written for, the click brings the modal
// window to the front with the keyboard in it.
#pragma once

// Once per program, after the Qt application exists. Does nothing off X11.
void InstallModalFocusRelay();
